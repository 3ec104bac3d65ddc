// comLib::MD5: incremental MD5 (RFC 1321) whose digest can be taken at any point.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace comLib {

// Collects message bytes and gives the MD5 digest of all bytes added so far. digest() leaves the
// running state alone, so update() may continue the message afterwards. One thread at a time.
class MD5 {
public:
    MD5();

    // Starts a new message.
    void reset();
    // Adds length bytes to the message.
    void update(const unsigned char* input, uint32_t length);
    // Adds the bytes of a NUL-terminated text.
    void update(const char* text);
    // Adds the whole rest of a stream, read in 1024-byte pieces, and closes it.
    void update(std::FILE* file);
    // The 16 digest bytes of the message so far; valid until the next digest() or destruction.
    const unsigned char* digest();
    // digest() as 32 lowercase hexadecimal digits.
    std::string to_string();

private:
    void transform(const unsigned char block[64]);

    uint32_t m_state[4];         // A, B, C, D
    uint32_t m_count[2];         // message length in bits, low word first
    unsigned char m_buffer[64];  // bytes of the block being collected
    unsigned char m_digest[16];  // result of the last digest()
};

}  // namespace comLib
