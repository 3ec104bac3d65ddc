/*
 * Writes a 44-byte header with provisional sizes, appends samples while counting their bytes, and
 * seeks back on Close to put the real sizes in. Until Close the header claims no data, so a reader
 * must wait for it.
 */
#include "platform/sound/WavWriter.h"

#include <algorithm>
#include <limits>

namespace sound {
namespace {

// Writes the low bytes first whatever the host's byte order.
void PutLe(std::FILE* file, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file);
}

}  // namespace

bool WavWriter::Open(const std::string& path, int rate, int channels) {
    // A file still open is finished first, so one writer can serve several files in turn.
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) return false;
    m_dataBytes = 0;
    uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
    std::fwrite("RIFF", 1, 4, m_file);
    // 36 is what follows this field in an empty file: 4 bytes of WAVE, 24 of format chunk and 8 of
    // data header.
    PutLe(m_file, 36, 4);
    std::fwrite("WAVEfmt ", 1, 8, m_file);
    PutLe(m_file, 16, 4);
    PutLe(m_file, 1, 2);
    PutLe(m_file, static_cast<uint32_t>(channels), 2);
    PutLe(m_file, static_cast<uint32_t>(rate), 4);
    PutLe(m_file, static_cast<uint32_t>(rate) * blockAlign, 4);
    PutLe(m_file, blockAlign, 2);
    PutLe(m_file, 16, 2);
    std::fwrite("data", 1, 4, m_file);
    PutLe(m_file, 0, 4);
    return std::ferror(m_file) == 0;
}

bool WavWriter::Write(const int16_t* samples, size_t count) {
    if (!m_file) return false;
    // The RIFF size, 36 more than the data, must fit in 32 bits; a call that would pass the limit
    // is refused whole, before anything is written.
    if (count * 2 > std::numeric_limits<uint32_t>::max() - 36 - m_dataBytes) return false;
    // Little-endian runs in one fwrite each: a character at a time takes the stream's lock per
    // byte once the process has threads.
    uint8_t bytes[1024];
    for (size_t done = 0; done < count;) {
        // The buffer holds 512 samples, so a call of 960 goes out as 512 and 448.
        const size_t run = std::min(count - done, sizeof(bytes) / 2);
        for (size_t i = 0; i < run; ++i) {
            const auto sample = static_cast<uint16_t>(samples[done + i]);
            bytes[2 * i] = static_cast<uint8_t>(sample & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
        }
        std::fwrite(bytes, 1, run * 2, m_file);
        done += run;
    }
    m_dataBytes += static_cast<uint32_t>(count * 2);
    return std::ferror(m_file) == 0;
}

void WavWriter::Close() {
    if (!m_file) return;
    std::fseek(m_file, 4, SEEK_SET);
    PutLe(m_file, 36 + m_dataBytes, 4);
    // The data size sits at offset 40, the last field of the header; the RIFF size is at 4.
    std::fseek(m_file, 40, SEEK_SET);
    PutLe(m_file, m_dataBytes, 4);
    std::fclose(m_file);
    m_file = nullptr;
}

}  // namespace sound
