/*
 * Computes SHA-1 through a context that is reset, fed and then finished, with a one-shot wrapper
 * running those three steps. Input is collected byte by byte, and each full 64-byte block is mixed
 * into the five hash words. Finishing pads the message once and marks the context as computed;
 * more input then needs a reset first. Errors are kept in the context, so later non-empty input
 * and result calls report them again.
 */
#include "comlib/Sha1.h"

#include <bit>
#include <cstdio>

namespace comLib {
namespace {

// Runs the 80 rounds over the collected 64-byte block.
void process_block(SHA1Context* ctx) {
    static constexpr uint32_t kRound[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t w[80];
    // Words are read high byte first, the opposite of MD5.
    for (int t = 0; t < 16; ++t) {
        const uint8_t* p = ctx->Message_Block + 4 * t;
        w[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // Expands the 16 message words to 80, each from four earlier ones, so the loop must run
    // upwards.
    for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = ctx->Intermediate_Hash[0], b = ctx->Intermediate_Hash[1],
             c = ctx->Intermediate_Hash[2], d = ctx->Intermediate_Hash[3],
             e = ctx->Intermediate_Hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) | (b & d) | (c & d);
        // The constant changes every 20 rounds through t / 20, while the parity function serves
        // both rounds 20 to 39 and 60 to 79. The sum is taken before the shifts below overwrite
        // its inputs.
        const uint32_t temp = std::rotl(a, 5) + f + e + w[t] + kRound[t / 20];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    }
    ctx->Intermediate_Hash[0] += a;
    ctx->Intermediate_Hash[1] += b;
    ctx->Intermediate_Hash[2] += c;
    ctx->Intermediate_Hash[3] += d;
    ctx->Intermediate_Hash[4] += e;
    // An empty block lets both the input loop and the padding continue writing at offset 0.
    ctx->Message_Block_Index = 0;
}

// Appends 0x80, zeros up to 56 modulo 64 and the 64-bit bit length, then processes the last block.
void pad_message(SHA1Context* ctx) {
    // There is room for this byte because the input loop processes a block as soon as it is full,
    // leaving an index of at most 63.
    ctx->Message_Block[ctx->Message_Block_Index++] = 0x80;
    // A remainder of 55 bytes reaches 56 with the marker and fits in one block. A remainder of 56
    // reaches 57, leaving too little room for the length, so a second block is needed.
    if (ctx->Message_Block_Index > 56) {
        while (ctx->Message_Block_Index < 64) ctx->Message_Block[ctx->Message_Block_Index++] = 0;
        process_block(ctx);
    }
    while (ctx->Message_Block_Index < 56) ctx->Message_Block[ctx->Message_Block_Index++] = 0;
    // The length goes in high byte first: a 3-byte message has Length_Low 24, which lands in byte
    // 63.
    for (int i = 0; i < 4; ++i) {
        ctx->Message_Block[56 + i] = uint8_t(ctx->Length_High >> (24 - 8 * i));
        ctx->Message_Block[60 + i] = uint8_t(ctx->Length_Low >> (24 - 8 * i));
    }
    process_block(ctx);
}

}  // namespace

int SHA1Reset(SHA1Context* context) {
    if (!context) return shaNull;
    context->Length_Low = 0;
    context->Length_High = 0;
    context->Message_Block_Index = 0;
    context->Intermediate_Hash[0] = 0x67452301;
    context->Intermediate_Hash[1] = 0xEFCDAB89;
    context->Intermediate_Hash[2] = 0x98BADCFE;
    context->Intermediate_Hash[3] = 0x10325476;
    context->Intermediate_Hash[4] = 0xC3D2E1F0;
    context->Computed = 0;
    context->Corrupted = 0;
    return shaSuccess;
}

int SHA1Input(SHA1Context* context, const uint8_t* message_array, unsigned length) {
    // Tested before the pointers, so an empty message may come with null data and still yields a
    // digest.
    if (!length) return shaSuccess;
    if (!context || !message_array) return shaNull;
    // Padding has already altered the hash words, so adding bytes now is refused and the error
    // also blocks later results until a reset.
    if (context->Computed) {
        context->Corrupted = shaStateError;
        return shaStateError;
    }
    if (context->Corrupted) return context->Corrupted;
    for (unsigned i = 0; i < length; ++i) {
        context->Message_Block[context->Message_Block_Index++] = message_array[i];
        context->Length_Low += 8;
        // The low word returns to zero after 2^29 bytes and carries into the high word; if that
        // wraps too, the bit length no longer fits 64 bits.
        if (context->Length_Low == 0 && ++context->Length_High == 0) {
            context->Corrupted = shaInputTooLong;
            return shaInputTooLong;
        }
        if (context->Message_Block_Index == 64) process_block(context);
    }
    return shaSuccess;
}

int SHA1Result(SHA1Context* context, uint8_t Message_Digest[SHA1HashSize]) {
    if (!context || !Message_Digest) return shaNull;
    if (context->Corrupted) return context->Corrupted;
    // Padding runs only on the first call; repeated calls copy out the same hash words again.
    if (!context->Computed) {
        pad_message(context);
        for (uint8_t& byte : context->Message_Block) byte = 0;  // no message bytes left behind
        context->Length_Low = 0;
        context->Length_High = 0;
        context->Computed = 1;
    }
    // Emits each word high byte first: byte 5 comes from word 1 shifted right by 16.
    for (int i = 0; i < SHA1HashSize; ++i)
        Message_Digest[i] = uint8_t(context->Intermediate_Hash[i / 4] >> (8 * (3 - i % 4)));
    return shaSuccess;
}

// The context is local, so calls share no state. An error is printed to stderr and returned before
// out is written.
int32_t sha1_digest(const unsigned char* data, uint32_t length, unsigned char* out) {
    SHA1Context ctx;
    int err = SHA1Reset(&ctx);
    if (err) {
        std::fprintf(stderr, "SHA1Reset Error %d.\n", err);
        return err;
    }
    err = SHA1Input(&ctx, data, length);
    if (err) {
        std::fprintf(stderr, "SHA1Input Error %d.\n", err);
        return err;
    }
    err = SHA1Result(&ctx, out);
    if (err) {
        std::fprintf(stderr, "SHA1Result Error %d, could not compute message digest.\n", err);
        return err;
    }
    return 0;
}

}  // namespace comLib
