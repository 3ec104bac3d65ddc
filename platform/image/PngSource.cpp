// PNG rows through libpng: palette, grey and 16-bit pictures become 8-bit RGB, alpha is dropped.
// As with libjpeg, every libpng call sits in a member that arms png_jmpbuf first and holds no
// object with a destructor.
#include <csetjmp>
#include <vector>

#include <png.h>

#include "platform/image/RowSource.h"

namespace lumavo::image {
namespace {

[[noreturn]] void PngReadError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void PngReadWarning(png_structp, png_const_charp) {}

// 8 MiB, the most libpng may allocate for a single chunk.
constexpr png_alloc_size_t kPngChunkCap = 8u << 20;

// Open reads the header and sets up the conversion to RGB. Plain pictures are then decoded one row
// per ReadRow, while for interlaced ones Start decodes everything into m_whole and ReadRow only
// copies from it. m_row counts the rows handed out in both cases.
class PngSource final : public RowSource {
public:
    PngSource(FILE* file, const ImageLimits& limits) : m_file(file), m_limits(limits) {}
    ~PngSource() override {
        if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
    }

    bool Open() {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngReadError,
                                       PngReadWarning);
        if (!m_png) return false;
        m_info = png_create_info_struct(m_png);
        if (!m_info) return false;
        return ReadHeader();
    }

    // The requested minimum size is ignored: there is no scaled decoding here, so Width and Height
    // stay as Open set them.
    bool Start(int, int) override {
        if (!m_interlaced) return true;
        // Interlaced rows arrive in seven passes: the picture is read whole.
        m_whole.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 3);
        // This vector has a destructor, so it lives here while the setjmp sits in ReadWhole; an
        // error jumps no further than that call and the vector is still freed.
        std::vector<png_bytep> rows(static_cast<size_t>(m_height));
        for (int y = 0; y < m_height; ++y) {
            rows[static_cast<size_t>(y)] = m_whole.data() + static_cast<size_t>(y) * m_width * 3;
        }
        return ReadWhole(rows.data());
    }

    bool ReadRow(uint8_t* rgb) override {
        if (m_row >= m_height) return false;
        if (m_interlaced) {
            // Rows lie back to back: in a picture 4 pixels wide, row 2 starts at byte 2 * 4 * 3 =
            // 24.
            const uint8_t* from = m_whole.data() + static_cast<size_t>(m_row) * m_width * 3;
            std::copy(from, from + static_cast<size_t>(m_width) * 3, rgb);
            ++m_row;
            return true;
        }
        if (!ReadOne(rgb)) return false;
        ++m_row;
        return true;
    }

private:
    bool ReadHeader() {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_init_io(m_png, m_file);
        // Makes libpng itself reject sides that are too long while it reads the header. It knows
        // nothing of the pixel count, so SizeWithinLimits still has to follow.
        png_set_user_limits(m_png, static_cast<png_uint_32>(m_limits.maxSide),
                            static_cast<png_uint_32>(m_limits.maxSide));
        png_set_chunk_malloc_max(m_png, kPngChunkCap);
        png_read_info(m_png, m_info);
        png_uint_32 width = png_get_image_width(m_png, m_info);
        png_uint_32 height = png_get_image_height(m_png, m_info);
        if (!SizeWithinLimits(width, height, m_limits)) return false;
        // Expanding turns palette and low-bit grey into 8-bit samples and a transparency chunk
        // into alpha, which the strip call then removes. These requests must come after
        // png_read_info and before png_read_update_info, which applies them to the row layout.
        png_set_expand(m_png);
        png_set_strip_16(m_png);
        png_set_strip_alpha(m_png);
        png_set_gray_to_rgb(m_png);
        // The call returns the number of passes: 7 for an interlaced picture, otherwise 1.
        m_interlaced = png_set_interlace_handling(m_png) > 1;
        png_read_update_info(m_png, m_info);
        // Callers supply width * 3 bytes per row, so any other layout would overrun or underfill
        // their buffer: 100 pixels must give exactly 300.
        if (png_get_rowbytes(m_png, m_info) != static_cast<size_t>(width) * 3) return false;
        m_width = static_cast<int>(width);
        m_height = static_cast<int>(height);
        return true;
    }

    bool ReadOne(uint8_t* rgb) {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_read_row(m_png, rgb, nullptr);
        return true;
    }

    bool ReadWhole(png_bytepp rows) {
        if (setjmp(png_jmpbuf(m_png))) return false;
        // Runs all the passes itself, so rows must hold a valid pointer for each row of the
        // picture.
        png_read_image(m_png, rows);
        return true;
    }

    FILE* m_file;
    ImageLimits m_limits;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    bool m_interlaced = false;
    std::vector<uint8_t> m_whole;
    int m_row = 0;
};

}  // namespace

std::unique_ptr<RowSource> OpenPngSource(FILE* file, const ImageLimits& limits) {
    auto source = std::make_unique<PngSource>(file, limits);
    if (!source->Open()) return nullptr;
    return source;
}

}  // namespace lumavo::image
