// Bounded big-endian writer into a caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VYNFramework {

// Writes into [buffer, buffer + capacity). The first write that does not fit marks the writer
// failed; from then on nothing more is written. Never writes past the capacity.
class WireWriter {
public:
    WireWriter(unsigned char* buffer, size_t capacity) : m_buf(buffer), m_cap(capacity) {}

    bool ok() const { return m_ok; }
    size_t position() const { return m_pos; }
    void fail() { m_ok = false; }

    void u8(uint8_t v) {
        if (room(1)) m_buf[m_pos++] = v;
    }
    void u16(uint16_t v) {
        if (!room(2)) return;
        m_buf[m_pos++] = static_cast<unsigned char>(v >> 8);
        m_buf[m_pos++] = static_cast<unsigned char>(v);
    }
    void u32(uint32_t v) {
        if (!room(4)) return;
        for (int shift = 24; shift >= 0; shift -= 8)
            m_buf[m_pos++] = static_cast<unsigned char>(v >> shift);
    }
    void bytes(const void* data, size_t n) {
        if (!room(n)) return;
        if (n) std::memcpy(m_buf + m_pos, data, n);
        m_pos += n;
    }
    void zeros(size_t n) {
        if (!room(n)) return;
        std::memset(m_buf + m_pos, 0, n);
        m_pos += n;
    }
    // Puts a 16-bit value at an offset already written.
    void patch_u16(size_t offset, uint16_t v) {
        if (!m_ok || offset + 2 > m_pos) return fail();
        m_buf[offset] = static_cast<unsigned char>(v >> 8);
        m_buf[offset + 1] = static_cast<unsigned char>(v);
    }

private:
    bool room(size_t n) {
        if (m_ok && n <= m_cap - m_pos) return true;
        m_ok = false;
        return false;
    }

    unsigned char* m_buf;
    size_t m_cap;
    size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace VYNFramework
