// HttpResponseBuffer: the bytes received for one transfer, always followed by a zero byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class HttpResponseBuffer {
public:
    HttpResponseBuffer() = default;
    explicit HttpResponseBuffer(std::string bytes) : m_bytes(std::move(bytes)) {}

    const char* Data() const { return m_bytes.c_str(); }
    size_t Length() const { return m_bytes.size(); }
    std::string_view View() const { return m_bytes; }

    // Appends unless the total would pass cap (then nothing is appended and false returned).
    // Storage grows geometrically.
    bool Append(const char* data, size_t size, size_t cap) {
        if (size > cap || m_bytes.size() > cap - size) return false;
        m_bytes.append(data, size);
        return true;
    }
    void Assign(std::string bytes) { m_bytes = std::move(bytes); }
    void Clear() { m_bytes.clear(); }

private:
    std::string m_bytes;
};
