// SHA-1 (RFC 3174) through its reference interface, and the one-shot digest built on it.
#pragma once

#include <cstdint>

namespace comLib {

// Results of the SHA-1 steps.
enum {
    shaSuccess = 0,
    shaNull = 1,          // a null context or message
    shaInputTooLong = 2,  // more than 2^64 - 1 bits of input
    shaStateError = 3,    // input after the result was taken
};

inline constexpr int SHA1HashSize = 20;

// Running state of one SHA-1 computation. Plain data: copy it to fork a computation.
struct SHA1Context {
    uint32_t Intermediate_Hash[SHA1HashSize / 4];  // H0..H4
    uint32_t Length_Low;                           // message length in bits, low word
    uint32_t Length_High;                          // message length in bits, high word
    int_least16_t Message_Block_Index;             // fill index of Message_Block
    uint8_t Message_Block[64];                     // block being collected
    int Computed;                                  // the digest was taken
    int Corrupted;                                 // an error code once a step failed
};

// Starts a computation; shaNull without a context.
int SHA1Reset(SHA1Context* context);
// Adds length bytes. Length 0 succeeds at once; shaNull for a null context or message;
// shaStateError after SHA1Result (the context is then corrupted).
int SHA1Input(SHA1Context* context, const uint8_t* message_array, unsigned length);
// Pads, finishes and writes the 20-byte digest (the five words big-endian). May be called again
// and gives the same digest.
int SHA1Result(SHA1Context* context, uint8_t Message_Digest[SHA1HashSize]);

// Digest of length bytes into out (20 bytes). 0, or the code of the first step that failed, after
// printing that step's message to standard error.
int32_t sha1_digest(const unsigned char* data, uint32_t length, unsigned char* out);

}  // namespace comLib
