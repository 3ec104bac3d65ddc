// Table-driven Reed-Solomon codec over GF(2^m), m <= 8, for shortened codes: a systematic encoder
// and an error-and-erasure decoder (Berlekamp-Massey, Chien search, Forney). This is the reference
// coder of the library; the vector paths are checked against it.
//
// A codec is immutable after creation and may be used by any number of threads at once. Encode and
// decode allocate nothing.
#pragma once

#include <cstdint>
#include <memory>

struct rs_codec {
    int32_t symbol_bits;        // m, bits per symbol
    int32_t block_len;          // nn = 2^m - 1; also the log of zero
    uint8_t* exp_table;         // nn + 1 entries: alpha^i, and 0 at nn
    uint8_t* log_table;         // nn + 1 entries: log of x, and nn at 0
    uint8_t* generator;         // root_count + 1 coefficients in log form, constant term first
    int32_t root_count;         // parity symbols
    int32_t first_root;         // log of the first consecutive root, in root_step units
    int32_t root_step;          // log of the primitive element stepping between roots
    int32_t root_step_inverse;  // root_step-th root of 1 in log form, for the Chien search
    int32_t pad;                // leading zero symbols of the shortened code
};

// A new codec, or null on a bad parameter, a field polynomial that does not generate the field, or
// exhausted memory. Release it with rs_codec_destroy.
rs_codec* rs_codec_create(int32_t symbol_bits, int32_t field_poly, int32_t first_root,
                          int32_t root_step, int32_t root_count, int32_t pad);

// Writes the root_count parity symbols of the nn - root_count - pad data symbols. Does nothing for
// a codec without roots.
void rs_codec_encode(const rs_codec* codec, const uint8_t* data, uint8_t* parity);

// Corrects the nn - pad symbols of a shortened codeword (data then parity) in place. erasures holds
// the erased positions in full-length numbering (data[j] is position j + pad) and receives the
// located positions. Returns 0 when the codeword is consistent (nothing changed), the count of
// located positions after a correction that gives a codeword, or -1 when it cannot be corrected
// (data unchanged); also -1 for more erasures than roots or an erasure outside the code.
int32_t rs_codec_decode(const rs_codec* codec, uint8_t* data, int32_t* erasures,
                        int32_t erasure_count);

void rs_codec_destroy(rs_codec* codec);

struct RsCodecDeleter {
    void operator()(rs_codec* codec) const { rs_codec_destroy(codec); }
};
using RsCodecPtr = std::unique_ptr<rs_codec, RsCodecDeleter>;
