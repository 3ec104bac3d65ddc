// Uncompressed Windows bitmaps: 1, 4 and 8 bits with a palette, 16 and 32 bits (plain or with bit
// masks), 24 bits; bottom-up or top-down rows. Every read is bounded by the file.
#include <array>
#include <cstring>
#include <vector>

#include "platform/image/RowSource.h"

namespace lumavo::image {
namespace {

uint32_t BmpU16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the sign
// of an int.
uint32_t BmpU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One colour channel held by a bit mask: where it starts and how many bits it has.
struct BmpChannel {
    int shift = 0;
    // Zero marks a channel without a mask, which Read gives as 0.
    int bits = 0;

    // Takes the lowest unbroken run of ones: 0x7C00 gives shift 10 and 5 bits. A zero mask has to
    // return first, as the search for its lowest one would never end.
    explicit BmpChannel(uint32_t mask = 0) {
        if (mask == 0) return;
        while (!(mask & 1u)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1u) {
            mask >>= 1;
            ++bits;
        }
        // A 10-bit mask 0x3FF00000 starts at 20 and becomes shift 22 with 8 bits.
        if (bits > 8) {  // keep the top 8 bits
            shift += bits - 8;
            bits = 8;
        }
    }

    // Stretches the value to the full range: with 5 bits, 31 becomes 255 and 16 becomes 16 * 255 /
    // 31 = 131.
    uint8_t Read(uint32_t pixel) const {
        if (bits == 0) return 0;
        uint32_t v = (pixel >> shift) & ((1u << bits) - 1u);
        return static_cast<uint8_t>(v * 255u / ((1u << bits) - 1u));
    }
};

constexpr uint32_t kBmpRgb = 0;
constexpr uint32_t kBmpBitfields = 3;

// Delivers the picture row by row, top first, as RGB. Open has to succeed first, as it sets the
// size, layout and colours; Start then makes the row buffer that ReadRow fills. The file is
// borrowed and is not closed here.
class BmpSource final : public RowSource {
public:
    BmpSource(FILE* file, const ImageLimits& limits) : m_file(file), m_limits(limits) {}

    // Reads the headers strictly in file order, because ReadFormat expects the position just
    // behind them, where masks or palette follow.
    bool Open() {
        // Room for the 14-byte file header and the largest info header accepted below.
        uint8_t head[14 + 124] = {};
        if (std::fread(head, 1, 18, m_file) != 18 || head[0] != 'B' || head[1] != 'M') {
            return false;
        }
        const uint32_t dataOffset = BmpU32(head + 10);
        const uint32_t infoSize = BmpU32(head + 14);
        // Besides refusing unknown layouts, this bounds the next read: at most 18 + 120 = 138
        // bytes, the size of the buffer.
        if (infoSize != 12 && (infoSize < 40 || infoSize > 124)) return false;
        if (std::fread(head + 18, 1, infoSize - 4, m_file) != infoSize - 4) return false;
        const uint8_t* info = head + 14;
        // With 64 bits, even the height -2147483648 can be negated below without overflow.
        int64_t width, height;
        uint32_t planes, compression = kBmpRgb, colours = 0;
        // The 12-byte header has 16-bit sizes and no compression or colour count, so those two
        // keep their defaults.
        if (infoSize == 12) {
            width = BmpU16(info + 4);
            height = static_cast<int16_t>(BmpU16(info + 6));
            planes = BmpU16(info + 8);
            m_bits = static_cast<int>(BmpU16(info + 10));
        } else {
            width = static_cast<int32_t>(BmpU32(info + 4));
            height = static_cast<int32_t>(BmpU32(info + 8));
            planes = BmpU16(info + 12);
            m_bits = static_cast<int>(BmpU16(info + 14));
            compression = BmpU32(info + 16);
            colours = BmpU32(info + 32);
        }
        // A negative height means that the top row is stored first; the sign is noted before it is
        // dropped.
        m_topDown = height < 0;
        if (height < 0) height = -height;
        // The limits are checked before the sizes are narrowed to int and before any memory
        // depends on them.
        if (planes != 1 || !SizeWithinLimits(width, height, m_limits)) return false;
        m_width = static_cast<int>(width);
        m_height = static_cast<int>(height);
        if (!ReadFormat(info, infoSize, compression, colours)) return false;
        // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
        // = 4 units, so 16 bytes.
        m_stride = ((static_cast<size_t>(m_width) * static_cast<size_t>(m_bits) + 31) / 32) * 4;
        m_dataOffset = dataOffset;
        return true;
    }

    bool Start(int, int) override {
        m_packed.resize(m_stride);
        return true;
    }

    // Returns false after the last row, on a short read and for a palette index without a colour.
    bool ReadRow(uint8_t* rgb) override {
        if (m_row >= m_height) return false;
        // In a bottom-up picture of 3 rows, the first row delivered is stored row 2.
        const int stored = m_topDown ? m_row : m_height - 1 - m_row;
        const long offset = static_cast<long>(m_dataOffset + static_cast<uint64_t>(stored) * m_stride);
        // Bottom-up rows are fetched from the end of the file backwards, so each one needs its own
        // seek.
        if (std::fseek(m_file, offset, SEEK_SET) != 0 ||
            std::fread(m_packed.data(), 1, m_stride, m_file) != m_stride) {
            return false;
        }
        ++m_row;
        const uint8_t* in = m_packed.data();
        for (int x = 0; x < m_width; ++x, rgb += 3) {
            if (m_bits <= 8) {
                const int perByte = 8 / m_bits;
                // The leftmost pixel sits in the highest bits: with 4 bits, x = 0 gives shift 4
                // and x = 1 gives shift 0.
                const int shift = 8 - m_bits * (x % perByte + 1);
                const unsigned index = (in[x / perByte] >> shift) & ((1u << m_bits) - 1u);
                // A file may declare fewer colours than its pixels can express, 10 for 4 bits say,
                // so index 12 would lie outside the palette.
                if (index >= m_palette.size()) return false;
                std::memcpy(rgb, m_palette[index].data(), 3);
            } else if (m_bits == 24) {
                const uint8_t* p = in + static_cast<size_t>(x) * 3;
                // The file stores blue, green, red.
                rgb[0] = p[2];
                rgb[1] = p[1];
                rgb[2] = p[0];
            } else {
                const uint32_t pixel = m_bits == 16 ? BmpU16(in + static_cast<size_t>(x) * 2)
                                                    : BmpU32(in + static_cast<size_t>(x) * 4);
                rgb[0] = m_red.Read(pixel);
                rgb[1] = m_green.Read(pixel);
                rgb[2] = m_blue.Read(pixel);
            }
        }
        return true;
    }

private:
    // Needs m_bits and the file position behind the info header. Compression is accepted only
    // where a case names it, so run-length coded pictures are refused.
    bool ReadFormat(const uint8_t* info, uint32_t infoSize, uint32_t compression,
                    uint32_t colours) {
        switch (m_bits) {
            case 1:
            case 4:
            case 8:
                return compression == kBmpRgb && ReadPalette(infoSize, colours);
            case 24:
                return compression == kBmpRgb;
            case 16:
            case 32:
                break;
            default:
                return false;
        }
        uint32_t masks[3];
        if (compression == kBmpRgb) {
            // Without masks of its own, a 16-bit pixel has 5 bits per channel and leaves its top
            // bit unused, and a 32-bit pixel leaves its top byte unused.
            masks[0] = m_bits == 16 ? 0x7C00u : 0xFF0000u;
            masks[1] = m_bits == 16 ? 0x03E0u : 0x00FF00u;
            masks[2] = m_bits == 16 ? 0x001Fu : 0x0000FFu;
        } else if (compression == kBmpBitfields) {
            uint8_t extra[12];
            // Headers of 52 bytes or more hold the three masks themselves, at 40 to 51.
            const uint8_t* from = info + 40;
            if (infoSize < 52) {  // the masks follow a 40-byte header
                // Header sizes between 40 and 52 would hold only part of the masks and are
                // refused.
                if (infoSize != 40 || std::fread(extra, 1, 12, m_file) != 12) return false;
                from = extra;
            }
            for (int i = 0; i < 3; ++i) masks[i] = BmpU32(from + 4 * i);
        } else {
            return false;
        }
        m_red = BmpChannel(masks[0]);
        m_green = BmpChannel(masks[1]);
        m_blue = BmpChannel(masks[2]);
        return true;
    }

    bool ReadPalette(uint32_t infoSize, uint32_t colours) {
        const uint32_t most = 1u << m_bits;
        // Zero stands for the full palette, and a larger count is cut to it: 300 colours at 4 bits
        // become 16.
        const uint32_t count = colours == 0 || colours > most ? most : colours;
        // Entries after a 12-byte header have three bytes; the others have a fourth, which is read
        // but not used.
        const size_t entry = infoSize == 12 ? 3 : 4;
        m_palette.resize(count);
        uint8_t bytes[4];
        for (auto& colour : m_palette) {
            if (std::fread(bytes, 1, entry, m_file) != entry) return false;
            colour = {bytes[2], bytes[1], bytes[0]};
        }
        return true;
    }

    FILE* m_file;
    ImageLimits m_limits;
    int m_bits = 0;
    bool m_topDown = false;
    size_t m_stride = 0;
    uint64_t m_dataOffset = 0;
    std::vector<std::array<uint8_t, 3>> m_palette;
    BmpChannel m_red, m_green, m_blue;
    std::vector<uint8_t> m_packed;
    // The next row to deliver, counted from the top of the picture whatever the stored order.
    int m_row = 0;
};

}  // namespace

// Null when the headers, format or palette are refused; the file position has moved by then.
std::unique_ptr<RowSource> OpenBmpSource(FILE* file, const ImageLimits& limits) {
    auto source = std::make_unique<BmpSource>(file, limits);
    if (!source->Open()) return nullptr;
    return source;
}

}  // namespace lumavo::image
