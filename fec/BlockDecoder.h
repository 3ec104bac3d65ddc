// Rebuilds the lost data rows of a block of a BlockCode.
//
// The fast path solves for the lost rows with the inverse of the parity submatrix of as many
// received parity rows as rows were lost, on the vector kernels; parity rows received beyond those
// are encoded again from the result and compared. When they differ the block is corrupted, and the
// column decoder (the codec's error-and-erasure decoder, column by column) decides, as it does at
// CodingLevel::kColumn. Both paths give the same result for every block.
//
// The solution of an erasure pattern is kept prepared (ErasurePlans), so that a repeated pattern is
// not solved again.
//
// Holds scratch sized for its code; one thread at a time. Allocates nothing after creation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "BlockCode.h"
#include "ErasureBlock.h"
#include "ErasurePlans.h"

namespace fennor {

class BlockDecoder {
public:
    // Null when memory is exhausted.
    static std::unique_ptr<BlockDecoder> Create(const BlockCode& code);

    BlockDecoder(const BlockDecoder&) = delete;
    BlockDecoder& operator=(const BlockDecoder&) = delete;

    // Fills block.rebuilt for every lost row. The block must have no more lost rows than received
    // parity rows. checkRows holds (received parity rows - lost rows) x len bytes of scratch. False
    // when a column cannot be corrected; the rebuilt rows then hold no meaningful bytes.
    bool Decode(const ErasureBlock& block, uint8_t* checkRows);

private:
    explicit BlockDecoder(const BlockCode& code) : m_code(code) {}
    // False when the spare parity rows disagree with the solution.
    bool SolveErasures(const ErasureBlock& block, uint8_t* checkRows);
    // The prepared plan of the block's pattern, solved now when it is not among the kept ones.
    ErasurePlan& PlanFor(const ErasureBlock& block, const int* received, int receivedCount);
    // Fills the first lostCount rows of m_system with the weights of the lost rows over the
    // sources.
    bool SolveLostRows(const ErasureBlock& block, const int* used, const int* dataIndex,
                       int receivedData);
    bool DecodeColumns(const ErasureBlock& block) const;

    const BlockCode& m_code;
    std::unique_ptr<uint8_t[]> m_system;  // M x (K + M): the equations of the lost rows
    std::unique_ptr<ErasurePlans> m_plans;
};

}  // namespace fennor
