// JPEG rows through libjpeg. Every libjpeg call sits in a member that arms the error trap
// (setjmp) first and holds no object with a destructor, so the error exit's longjmp skips nothing.
#include <vector>

#include "platform/image/JpegTrap.h"
#include "platform/image/RowSource.h"

namespace lumavo::image {
namespace {

constexpr long kJpegMemoryCap = 256L << 20;  // progressive pictures keep all coefficients

// Open reads the header and records the full size, Start fixes the scale and begins decoding, and
// ReadRow then delivers rows; they must be called in that order. Start replaces the recorded size
// with the decoded one, so buffers have to be sized after it.
class JpegSource final : public RowSource {
public:
    JpegSource(FILE* file, const ImageLimits& limits) : m_file(file), m_limits(limits) {}
    ~JpegSource() override {
        if (m_created) jpeg_destroy_decompress(&m_info);
    }

    bool Open() {
        // Passing true makes corrupt-data warnings fail too, so a truncated file is refused
        // instead of being padded out by libjpeg.
        m_info.err = ArmJpegTrap(m_trap, true);
        if (setjmp(m_trap.jump)) return false;
        jpeg_create_decompress(&m_info);
        m_created = true;
        // The memory manager exists only after jpeg_create_decompress, and the cap has to be in
        // place before decoding asks for large buffers.
        m_info.mem->max_memory_to_use = kJpegMemoryCap;
        jpeg_stdio_src(&m_info, m_file);
        if (jpeg_read_header(&m_info, TRUE) != JPEG_HEADER_OK) return false;
        if (!SizeWithinLimits(m_info.image_width, m_info.image_height, m_limits)) return false;
        m_width = static_cast<int>(m_info.image_width);
        m_height = static_cast<int>(m_info.image_height);
        return true;
    }

    bool Start(int minWidth, int minHeight) override {
        unsigned denominator = 1;
        if (minWidth > 0 && minHeight > 0) {
            // Tries the strongest reduction first. libjpeg rounds scaled sizes up, hence the + d -
            // 1. For 1001 x 801 and a minimum of 251 x 200, 1/8 gives a width of 126 and fails,
            // while 1/4 gives 251 x 201 and is taken.
            for (unsigned d : {8u, 4u, 2u}) {
                if ((m_info.image_width + d - 1) / d >= static_cast<unsigned>(minWidth) &&
                    (m_info.image_height + d - 1) / d >= static_cast<unsigned>(minHeight)) {
                    denominator = d;
                    break;
                }
            }
        }
        // A reduction (the rows are averaged down afterwards) takes libjpeg's cheaper paths.
        const bool reducing = minWidth > 0 && minHeight > 0 &&
                              static_cast<unsigned>(minWidth) <= m_info.image_width &&
                              static_cast<unsigned>(minHeight) <= m_info.image_height;
        // libjpeg turns YCCK into CMYK but neither of them into RGB, so ReadRow does that last
        // step. Begin picks its output colour space from m_cmyk, which must therefore be set
        // first.
        m_cmyk = m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK;
        m_adobe = m_info.saw_Adobe_marker;
        if (!Begin(denominator, reducing)) return false;
        m_width = static_cast<int>(m_info.output_width);
        m_height = static_cast<int>(m_info.output_height);
        if (m_cmyk) m_cmykRow.resize(static_cast<size_t>(m_width) * 4);
        // Makes sure a decoded row has the bytes per pixel that ReadRow and its buffers assume.
        return m_info.output_components == (m_cmyk ? 4 : 3);
    }

    bool ReadRow(uint8_t* rgb) override {
        // Refuses reads past the last row before libjpeg is asked.
        if (m_info.output_scanline >= m_info.output_height) return false;
        if (!m_cmyk) return Scan(rgb);
        if (!Scan(m_cmykRow.data())) return false;
        const uint8_t* in = m_cmykRow.data();
        for (int x = 0; x < m_width; ++x, in += 4, rgb += 3) {
            // Adobe writes CMYK inverted (0 = full ink).
            unsigned k = m_adobe ? in[3] : 255u - in[3];
            for (int c = 0; c < 3; ++c) {
                unsigned v = m_adobe ? in[c] : 255u - in[c];
                // Both branches bring the values to 255 = no ink, so colour times black gives the
                // brightness. Adobe values of 200 and 128 give 200 * 128 / 255 = 100; the same
                // inks stored uninverted, 55 and 127, become 200 and 128 first.
                rgb[c] = static_cast<uint8_t>(v * k / 255u);
            }
        }
        return true;
    }

private:
    bool Begin(unsigned denominator, bool fast) {
        if (setjmp(m_trap.jump)) return false;
        // jpeg_read_header fills these fields with defaults, so they are set after it, and before
        // jpeg_start_decompress, which acts on them.
        m_info.scale_num = 1;
        m_info.scale_denom = denominator;
        m_info.out_color_space = m_cmyk ? JCS_CMYK : JCS_RGB;
        // Fast: chroma replicated (merged upsampling), the integer fast IDCT, no smoothing of
        // progressive scans' first blocks.
        m_info.dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
        m_info.do_fancy_upsampling = fast ? FALSE : TRUE;
        m_info.do_block_smoothing = fast ? FALSE : TRUE;
        return jpeg_start_decompress(&m_info) == TRUE;
    }

    bool Scan(uint8_t* row) {
        if (setjmp(m_trap.jump)) return false;
        JSAMPROW rows[1] = {row};
        return jpeg_read_scanlines(&m_info, rows, 1) == 1;
    }

    // Borrowed: the caller keeps the file open while rows are read and closes it afterwards.
    FILE* m_file;
    ImageLimits m_limits;
    jpeg_decompress_struct m_info{};
    JpegTrap m_trap{};
    bool m_created = false;
    bool m_cmyk = false;
    bool m_adobe = false;
    // One decoded row at 4 bytes per pixel; stays empty for pictures that are not CMYK or YCCK.
    std::vector<uint8_t> m_cmykRow;
};

}  // namespace

std::unique_ptr<RowSource> OpenJpegSource(FILE* file, const ImageLimits& limits) {
    auto source = std::make_unique<JpegSource>(file, limits);
    if (!source->Open()) return nullptr;
    return source;
}

}  // namespace lumavo::image
