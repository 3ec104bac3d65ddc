/*
 * Multiplies in the field by adding logs, with the log nn standing for zero, so a factor that may
 * be zero is tested before its log goes through Exp. Creation fills the tables first, because the
 * generator polynomial is computed with them. Encoding divides the data by that polynomial;
 * decoding evaluates the word at the polynomial's roots and works from these syndromes to a
 * locator, then positions, then values. Several decoder arrays change from values to logs between
 * stages, so the stages cannot be reordered.
 */
#include "RsCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Working polynomials of the decoder hold at most 255 coefficients.
constexpr int kMaxTerms = 256;
// The tables always hold 256 entries so that a symbol wider than m bits cannot index past them.
constexpr int kTableSize = 256;

// x modulo nn without division; x >= 0.
inline int32_t Reduce(const rs_codec* rs, int32_t x) {
    // 2^m is 1 modulo nn, so the bits above m can be added to the low ones. With nn = 255, x = 600
    // becomes 345, then 1 + 89 = 90.
    while (x >= rs->block_len) {
        x -= rs->block_len;
        x = (x >> rs->symbol_bits) + (x & rs->block_len);
    }
    return x;
}

// Never yields zero: a log of nn reduces to 0 and would read as the value 1.
inline int32_t Exp(const rs_codec* rs, int32_t logValue) {
    return rs->exp_table[Reduce(rs, logValue)];
}

bool FillTables(rs_codec* rs, int32_t field_poly) {
    const int32_t nn = rs->block_len;
    rs->log_table[0] = static_cast<uint8_t>(nn);
    rs->exp_table[nn] = 0;
    int32_t sr = 1;
    for (int32_t i = 0; i < nn; ++i) {
        rs->log_table[sr] = static_cast<uint8_t>(i);
        rs->exp_table[i] = static_cast<uint8_t>(sr);
        sr <<= 1;
        // Brings the doubled value back below 2^m: with m = 8 and 0x11D, 0x80 becomes 0x100, then
        // 0x1D, whose log is therefore 8.
        if (sr & (1 << rs->symbol_bits)) sr ^= field_poly;
        sr &= nn;
    }
    return sr == 1;
}

// The smallest (1 + j*nn) / root_step over j >= 0 that divides evenly; -1 when root_step and nn
// share a factor and none does.
int32_t StepInverse(int32_t nn, int32_t root_step) {
    // Finds the inverse of root_step modulo nn; larger j would only repeat the remainders. For nn
    // = 255 and root_step = 2, j = 1 gives 256 / 2 = 128.
    for (int32_t j = 0; j < root_step; ++j) {
        if ((1 + j * nn) % root_step == 0) return (1 + j * nn) / root_step;
    }
    return -1;
}

// Multiplies by (x + root) once per root. With m = 8 and the roots 2 and 4, g goes from 2, 1 to 8,
// 6, 1, constant term first. The coefficients are plain values until the last loop turns them into
// the logs that the encoder adds.
void BuildGenerator(rs_codec* rs) {
    uint8_t* g = rs->generator;
    g[0] = 1;
    for (int32_t i = 0; i < rs->root_count; ++i) {
        const int32_t root = (rs->first_root + i) * rs->root_step;
        g[i + 1] = 1;
        // Runs downwards because g[j] needs the g[j - 1] of the previous pass.
        for (int32_t j = i; j > 0; --j) {
            g[j] = g[j] != 0 ? g[j - 1] ^ Exp(rs, rs->log_table[g[j]] + root) : g[j - 1];
        }
        g[0] = static_cast<uint8_t>(Exp(rs, rs->log_table[g[0]] + root));
    }
    for (int32_t i = 0; i <= rs->root_count; ++i) g[i] = rs->log_table[g[i]];
}

// The received word evaluated at the roots by Horner's rule; false when every syndrome is zero.
bool Syndromes(const rs_codec* rs, const uint8_t* data, int32_t* s) {
    const int32_t nroots = rs->root_count;
    // data[0] has the highest degree. The pad symbols before it are zero and add nothing, so the
    // evaluation can start here.
    for (int32_t i = 0; i < nroots; ++i) s[i] = data[0];
    for (int32_t j = 1; j < rs->block_len - rs->pad; ++j) {
        for (int32_t i = 0; i < nroots; ++i) {
            s[i] =
                s[i] == 0
                    ? data[j]
                    : data[j] ^ Exp(rs, rs->log_table[s[i]] + (rs->first_root + i) * rs->root_step);
        }
    }
    int32_t any = 0;
    for (int32_t i = 0; i < nroots; ++i) any |= s[i];
    return any != 0;
}

}  // namespace

rs_codec* rs_codec_create(int32_t symbol_bits, int32_t field_poly, int32_t first_root,
                          int32_t root_step, int32_t root_count, int32_t pad) {
    if (symbol_bits < 0 || symbol_bits > 8) return nullptr;
    const int32_t size = 1 << symbol_bits;
    if (first_root < 0 || first_root >= size) return nullptr;
    if (root_step < 1 || root_step >= size) return nullptr;
    if (root_count < 0 || root_count >= size) return nullptr;
    // Leaves at least one data symbol.
    if (pad < 0 || pad >= size - 1 - root_count) return nullptr;

    rs_codec* rs = new (std::nothrow) rs_codec{};
    if (rs == nullptr) return nullptr;
    rs->symbol_bits = symbol_bits;
    rs->block_len = size - 1;
    rs->pad = pad;
    rs->exp_table = new (std::nothrow) uint8_t[kTableSize]();
    rs->log_table = new (std::nothrow) uint8_t[kTableSize]();
    rs->generator = new (std::nothrow) uint8_t[root_count + 1]();
    rs->root_step_inverse = StepInverse(rs->block_len, root_step);
    // The record was zero-initialised, so destroying it is valid whichever allocation failed.
    if (rs->exp_table == nullptr || rs->log_table == nullptr || rs->generator == nullptr ||
        !FillTables(rs, field_poly) || rs->root_step_inverse < 0) {
        rs_codec_destroy(rs);
        return nullptr;
    }
    rs->first_root = first_root;
    rs->root_step = root_step;
    rs->root_count = root_count;
    BuildGenerator(rs);
    return rs;
}

void rs_codec_destroy(rs_codec* rs) {
    if (rs == nullptr) return;
    delete[] rs->exp_table;
    delete[] rs->log_table;
    delete[] rs->generator;
    delete rs;
}

void rs_codec_encode(const rs_codec* rs, const uint8_t* data, uint8_t* parity) {
    const int32_t nroots = rs->root_count;
    if (nroots == 0) return;
    const int32_t nn = rs->block_len;
    std::memset(parity, 0, nroots);
    // parity is the remainder register of a long division, highest degree first. With the
    // generator x^2 + 6x + 8 and a single data symbol 1, the feedback has log 0, parity becomes 0,
    // 6 and, after the shift, 6, 8. A zero feedback only shifts the register.
    for (int32_t i = 0; i < nn - nroots - rs->pad; ++i) {
        const int32_t feedback = rs->log_table[data[i] ^ parity[0]];
        if (feedback != nn) {
            for (int32_t j = 1; j < nroots; ++j) {
                parity[j] ^= Exp(rs, feedback + rs->generator[nroots - j]);
            }
        }
        std::memmove(parity, parity + 1, nroots - 1);
        parity[nroots - 1] = feedback != nn ? Exp(rs, feedback + rs->generator[0]) : 0;
    }
}

int32_t rs_codec_decode(const rs_codec* rs, uint8_t* data, int32_t* erasures,
                        int32_t erasure_count) {
    const int32_t nn = rs->block_len;
    const int32_t nroots = rs->root_count;
    const int32_t prim = rs->root_step;
    const int32_t fcr = rs->first_root;
    if (erasure_count < 0 || erasure_count > nroots) return -1;
    for (int32_t i = 0; i < erasure_count; ++i) {
        if (erasures[i] < 0 || erasures[i] >= nn) return -1;
    }

    int32_t s[kMaxTerms];
    int32_t lambda[kMaxTerms] = {};
    int32_t b[kMaxTerms];
    int32_t t[kMaxTerms];
    int32_t omega[kMaxTerms];
    int32_t reg[kMaxTerms];
    int32_t root[kMaxTerms];
    int32_t loc[kMaxTerms];
    uint8_t corrections[kMaxTerms];

    // A consistent word returns here even when erasures are given, and the list stays as it was.
    if (!Syndromes(rs, data, s)) return 0;
    for (int32_t i = 0; i < nroots; ++i) s[i] = rs->log_table[s[i]];

    // Erasure locator.
    lambda[0] = 1;
    if (erasure_count > 0) {
        // Position p has the locator alpha^(prim * (nn - 1 - p)), as the last symbol has degree 0.
        // Each further erasure multiplies lambda by another such factor, from the top coefficient
        // down so that it reads old values.
        lambda[1] = Exp(rs, prim * (nn - 1 - erasures[0]));
        for (int32_t i = 1; i < erasure_count; ++i) {
            const int32_t u = Reduce(rs, prim * (nn - 1 - erasures[i]));
            for (int32_t j = i + 1; j > 0; --j) {
                const int32_t tmp = rs->log_table[lambda[j - 1]];
                if (tmp != nn) lambda[j] ^= Exp(rs, u + tmp);
            }
        }
    }
    for (int32_t i = 0; i <= nroots; ++i) b[i] = rs->log_table[lambda[i]];

    // Berlekamp-Massey.
    int32_t el = erasure_count;
    // Starts from the erasure locator, so only the syndromes beyond the erasure count are left to
    // find unknown errors. lambda holds values here, b holds logs.
    for (int32_t r = erasure_count + 1; r <= nroots; ++r) {
        int32_t discr = 0;
        for (int32_t i = 0; i < r; ++i) {
            if (lambda[i] != 0 && s[r - i - 1] != nn) {
                discr ^= Exp(rs, rs->log_table[lambda[i]] + s[r - i - 1]);
            }
        }
        discr = rs->log_table[discr];
        if (discr == nn) {
            std::memmove(&b[1], b, nroots * sizeof(b[0]));
            b[0] = nn;
            continue;
        }
        t[0] = lambda[0];
        for (int32_t i = 0; i < nroots; ++i) {
            t[i + 1] = b[i] != nn ? lambda[i + 1] ^ Exp(rs, discr + b[i]) : lambda[i + 1];
        }
        // The locator grows only when it is too short for the syndromes seen. Without erasures, r
        // = 1 and el = 0 give el = 1; a discrepancy at r = 2 then changes coefficients but not the
        // length.
        if (2 * el <= r + erasure_count - 1) {
            el = r + erasure_count - el;
            for (int32_t i = 0; i <= nroots; ++i) {
                b[i] = lambda[i] == 0 ? nn : Reduce(rs, rs->log_table[lambda[i]] - discr + nn);
            }
        } else {
            std::memmove(&b[1], b, nroots * sizeof(b[0]));
            b[0] = nn;
        }
        std::memcpy(lambda, t, (nroots + 1) * sizeof(t[0]));
    }

    int32_t degLambda = 0;
    for (int32_t i = 0; i <= nroots; ++i) {
        lambda[i] = rs->log_table[lambda[i]];
        if (lambda[i] != nn) degLambda = i;
    }

    // Chien search for the roots of the locator.
    std::copy_n(&lambda[1], nroots, &reg[1]);
    int32_t count = 0;
    // Pass i tests alpha^i, with reg[j] raised by j to hold that term's log; k follows as the
    // matching position. For root_step 1, position 9 of 255 has locator alpha^245, so its root is
    // found at i = 10 with k = 9.
    for (int32_t i = 1, k = rs->root_step_inverse - 1; i <= nn;
         ++i, k = Reduce(rs, k + rs->root_step_inverse)) {
        int32_t q = 1;
        for (int32_t j = degLambda; j > 0; --j) {
            if (reg[j] != nn) {
                reg[j] = Reduce(rs, reg[j] + j);
                q ^= rs->exp_table[reg[j]];
            }
        }
        if (q != 0) continue;
        root[count] = i;
        loc[count] = k;
        if (++count == degLambda) break;
    }
    // Too few roots means no valid set of positions. A repeated erasure ends here too, since its
    // double root is found once.
    if (degLambda != count) return -1;

    // Error evaluator.
    const int32_t degOmega = degLambda - 1;
    for (int32_t i = 0; i <= degOmega; ++i) {
        int32_t tmp = 0;
        for (int32_t j = i; j >= 0; --j) {
            if (s[i - j] != nn && lambda[j] != nn) tmp ^= Exp(rs, s[i - j] + lambda[j]);
        }
        omega[i] = rs->log_table[tmp];
    }

    // Forney: error values at the located positions; pad positions are counted but not applied.
    for (int32_t j = count - 1; j >= 0; --j) {
        int32_t num1 = 0;
        for (int32_t i = degOmega; i >= 0; --i) {
            if (omega[i] != nn) num1 ^= Exp(rs, omega[i] + i * root[j]);
        }
        // Adding nn keeps the exponent from going negative when first_root is 0.
        const int32_t num2 = Exp(rs, root[j] * (fcr - 1) + nn);
        int32_t den = 0;
        // In characteristic 2 the derivative of lambda keeps only the odd terms, so i takes even
        // values and reads lambda[i + 1]. With degree 3 and 4 roots, top is 2.
        const int32_t top = (degLambda < nroots - 1 ? degLambda : nroots - 1) & ~1;
        for (int32_t i = top; i >= 0; i -= 2) {
            if (lambda[i + 1] != nn) den ^= Exp(rs, lambda[i + 1] + i * root[j]);
        }
        corrections[j] = 0;
        if (num1 != 0 && loc[j] >= rs->pad) {
            corrections[j] = static_cast<uint8_t>(
                Exp(rs, rs->log_table[num1] + rs->log_table[num2] + nn - rs->log_table[den]));
            data[loc[j] - rs->pad] ^= corrections[j];
        }
    }
    // Beyond the code's reach the locator can have all its roots and still not lead to a codeword
    // (or ask for a change among the pad symbols): that word is uncorrectable, and is put back.
    if (Syndromes(rs, data, s)) {
        // XOR with the same value undoes a correction.
        for (int32_t j = 0; j < count; ++j) {
            if (loc[j] >= rs->pad) data[loc[j] - rs->pad] ^= corrections[j];
        }
        return -1;
    }
    if (erasures != nullptr) {
        // The list needs room for root_count entries, as errors found are stored along with the
        // erasures given.
        for (int32_t i = 0; i < count; ++i) erasures[i] = loc[i];
    }
    return count;
}
