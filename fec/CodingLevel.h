// Which coder the library runs: the column-by-column Reed-Solomon codec, or the linear-algebra path
// on one of the GF(2^8) kernels. The fastest level the CPU supports is chosen on first use; tests
// and benchmarks may pin another one. Every level gives the same bytes.
#pragma once

namespace fennor {

enum class CodingLevel {
    kColumn,      // rs_codec per column, as the reference
    kScalar,      // split tables, one byte at a time
    kSsse3,       // split tables, 16 bytes per shuffle
    kAvx2,        // 32 bytes per shuffle
    kAvx2Gfni,    // one affine instruction multiplies 32 bytes
    kAvx512,      // 64 bytes per shuffle (AVX-512BW)
    kAvx512Gfni,  // one affine instruction multiplies 64 bytes
};

// The fastest level this CPU runs.
CodingLevel BestCodingLevel();
// The level encoders and decoders use now.
CodingLevel ActiveCodingLevel();
// Pins the level for the whole process; false (and no change) when the CPU lacks it.
bool SetCodingLevel(CodingLevel level);
const char* CodingLevelName(CodingLevel level);

}  // namespace fennor
