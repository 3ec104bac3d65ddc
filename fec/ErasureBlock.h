// One received block of a BlockCode as the decoders see it: which data rows arrived, which parity
// rows arrived, and where the rebuilt rows go. Every row is len bytes. The arrays are left
// uninitialised (a block lives on the stack of every decode); whoever fills a block sets data[0 ..
// dataCount), parity[0 .. M), lost[0 .. lostCount) and rebuilt[0 .. lostCount).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fennor {

struct ErasureBlock {
    static constexpr int kMaxRows = 255;

    size_t len = 0;
    int dataCount = 0;  // data rows of the block; rows from here to K are zero
    int lostCount = 0;
    const uint8_t* data[kMaxRows];    // received data rows, null where lost
    const uint8_t* parity[kMaxRows];  // received parity rows by parity index, null where missing
    int lost[kMaxRows];               // lost data rows, ascending
    uint8_t* rebuilt[kMaxRows];       // the rebuilt row of each lost one
};

}  // namespace fennor
