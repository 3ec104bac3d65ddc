// Writes a 16-bit PCM WAV file as samples come; the header's sizes are set on Close (and by the
// destructor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sound {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { Close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, int rate, int channels);
    bool Write(const int16_t* samples, size_t count);
    void Close();

private:
    std::FILE* m_file = nullptr;
    uint32_t m_dataBytes = 0;
};

}  // namespace sound
