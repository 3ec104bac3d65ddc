// fec_encode: up to 4 parity rows over equal-length data rows with the library-wide RS(155, 151)
// code (first root 101). The code is built on first use and lives to the end of the process; it is
// read-only, so any number of threads may encode at once.
#pragma once

#include <cstdint>

namespace fennor {

enum RowBlockResult : int {
    kRowsOk = 0,
    kRowsNotMultiple = -10,
    kRowsBadSize = -11,
    kRowsTooManyParity = -12,
    kRowsNoCode = -13,  // the library-wide code could not be built (memory)
};

// Data symbols of the library-wide code; rows after these do not enter the parity.
constexpr int kRowBlockDataCount = 151;
constexpr int kRowBlockParityCount = 4;

int EncodeRowBlock(int rowLen, int parityRows, int totalLen, const uint8_t* const* rows,
                   uint8_t* const* parity);

}  // namespace fennor
