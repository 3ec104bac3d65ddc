// The solutions of the last few erasure patterns of a BlockCode, prepared on the kernel: for a
// pattern (the block's data rows, the lost ones, the received parity rows) the weights of the lost
// rows over the sources and the parity rows that check the result. Losses on a stream repeat, so
// a block of a known pattern goes straight to the products.
//
// One thread at a time. Allocates only in Create.
#pragma once

#include <cstdint>
#include <memory>

#include "ErasureBlock.h"
#include "GfDotPlan.h"

namespace fennor {

struct ErasurePlan {
    int dataCount = -1;  // -1: the entry holds no pattern yet
    int lostCount = 0;
    int receivedCount = 0;
    int lost[ErasureBlock::kMaxRows];      // lost data rows, ascending
    int received[ErasureBlock::kMaxRows];  // received parity rows, ascending
    bool solvable = false;                 // false: the used parity rows cannot give the lost ones
    gf::DotPlan solve;                     // sources to lost rows
    gf::DotPlan check;                     // data rows to the spare parity rows
};

class ErasurePlans {
public:
    static constexpr int kEntries = 4;

    // Room for patterns of a code of dataCount data and parityCount parity rows; null when memory
    // is exhausted.
    static std::unique_ptr<ErasurePlans> Create(int dataCount, int parityCount);

    ErasurePlans(const ErasurePlans&) = delete;
    ErasurePlans& operator=(const ErasurePlans&) = delete;

    // The entry holding the pattern; null when none does.
    ErasurePlan* Find(int dataCount, const int* lost, int lostCount, const int* received,
                      int receivedCount);
    // The entry that has waited longest, now keyed by the pattern; its plans are to be prepared.
    ErasurePlan& Replace(int dataCount, const int* lost, int lostCount, const int* received,
                         int receivedCount);

private:
    ErasurePlans() = default;

    std::unique_ptr<ErasurePlan[]> m_entries;
    int m_next = 0;  // the next entry to replace
    int m_last = 0;  // the entry found or filled last
};

}  // namespace fennor
