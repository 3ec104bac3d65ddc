// Bounded big-endian reader over received bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VYNFramework {

// Reads from [data, data + size). A read that does not fit reads nothing and returns false.
// The bytes must outlive the reader.
class WireReader {
public:
    WireReader() = default;
    WireReader(const unsigned char* data, size_t size) : m_pos(data), m_end(data + size) {}

    size_t remaining() const { return static_cast<size_t>(m_end - m_pos); }
    // The next byte to be read.
    const unsigned char* cursor() const { return m_pos; }
    bool at_end() const { return m_pos == m_end; }

    bool u8(uint8_t& v) {
        if (remaining() < 1) return false;
        v = *m_pos++;
        return true;
    }
    bool u16(uint16_t& v) {
        if (remaining() < 2) return false;
        v = static_cast<uint16_t>(m_pos[0] << 8 | m_pos[1]);
        m_pos += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (remaining() < 4) return false;
        v = uint32_t(m_pos[0]) << 24 | uint32_t(m_pos[1]) << 16 | uint32_t(m_pos[2]) << 8 |
            m_pos[3];
        m_pos += 4;
        return true;
    }
    bool bytes(void* out, size_t n) {
        if (remaining() < n) return false;
        if (n) std::memcpy(out, m_pos, n);
        m_pos += n;
        return true;
    }
    bool skip(size_t n) {
        if (remaining() < n) return false;
        m_pos += n;
        return true;
    }
    // Hands the next n bytes to `part` as a reader of their own and steps past them.
    bool take(size_t n, WireReader& part) {
        if (remaining() < n) return false;
        part = WireReader(m_pos, n);
        m_pos += n;
        return true;
    }

private:
    const unsigned char* m_pos = nullptr;
    const unsigned char* m_end = nullptr;
};

}  // namespace VYNFramework
