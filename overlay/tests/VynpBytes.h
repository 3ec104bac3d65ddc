// Hand-built VYNP bytes for codec tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vynp_test {

// A byte string built left to right, big-endian.
class Bytes {
public:
    Bytes() = default;
    Bytes(std::initializer_list<uint8_t> bytes) : m_data(bytes) {}

    Bytes& u8(uint8_t v) {
        m_data.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    Bytes& fill(size_t n, uint8_t v) {
        m_data.insert(m_data.end(), n, v);
        return *this;
    }
    Bytes& text(const std::string& s) {
        m_data.insert(m_data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& add(const Bytes& other) {
        m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
        return *this;
    }
    // An attribute: type, flags byte, the value's length (or `length` when given), the value.
    Bytes& attr(uint8_t type, const Bytes& value, int length = -1, uint8_t flags = 0) {
        u8(type).u8(flags).u16(uint16_t(length < 0 ? value.size() : size_t(length)));
        return add(value);
    }

    size_t size() const { return m_data.size(); }
    const uint8_t* data() const { return m_data.data(); }
    int length() const { return static_cast<int>(m_data.size()); }
    const std::vector<uint8_t>& vec() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

// A datagram: header with the given first bytes, method and transaction id, the ids, then the
// body with its true length (or `body_length` when given).
inline Bytes datagram(uint8_t byte0, uint8_t byte1, uint8_t method, uint32_t transaction_id,
                      const Bytes& ids, const Bytes& body, int64_t body_length = -1) {
    Bytes d;
    d.u8(byte0).u8(byte1).u8(method).u8(255).u32(0x596ABF0D).u32(transaction_id);
    d.u32(uint32_t(body_length < 0 ? body.size() : uint64_t(body_length)));
    return d.add(ids).add(body);
}

// A request (class 0) with a 20-byte originator id of `id_byte`, carrying `body`.
inline Bytes request(uint8_t method, const Bytes& body, uint8_t id_byte = 0x11) {
    return datagram(0x40, 0, method, 1, Bytes().fill(20, id_byte), body);
}

}  // namespace vynp_test
