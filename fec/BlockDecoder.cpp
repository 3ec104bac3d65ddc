/*
 * Recovers the lost data rows of a block, first by linear algebra over whole rows and, where that
 * gives no confirmed answer, with the codec's own decoder column by column. SolveErasures lists
 * the received parity rows, takes a plan from PlanFor, runs it and checks the result; PlanFor
 * calls SolveLostRows only for a pattern it does not find. The plans and the m_system scratch are
 * changed by these calls, which is why a decoder serves one thread at a time.
 */
#include "BlockDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CodingLevel.h"
#include "GfField.h"

namespace fennor {

namespace {
constexpr int kDecodeMaxRows = ErasureBlock::kMaxRows;
constexpr int kDecodeMaxSymbols = 256;
}  // namespace

std::unique_ptr<BlockDecoder> BlockDecoder::Create(const BlockCode& code) {
    std::unique_ptr<BlockDecoder> decoder(new (std::nothrow) BlockDecoder(code));
    if (!decoder) return nullptr;
    const size_t rows = code.ParityCount();
    const size_t width = code.DataCount() + code.ParityCount();
    // Large enough for each solve: at most M rows of lost + received data + lost bytes, where the
    // first two add up to at most K and the last is at most M.
    decoder->m_system.reset(new (std::nothrow) uint8_t[rows * width + 1]);
    decoder->m_plans = ErasurePlans::Create(code.DataCount(), code.ParityCount());
    if (!decoder->m_system || !decoder->m_plans) return nullptr;
    return decoder;
}

bool BlockDecoder::Decode(const ErasureBlock& block, uint8_t* checkRows) {
    if (block.lostCount == 0) return true;
    // False from the solver is not final. It can mean too few parity rows, a singular system or a
    // failed check, and the column decoder then writes the rebuilt rows anew.
    if (ActiveCodingLevel() != CodingLevel::kColumn && SolveErasures(block, checkRows)) return true;
    return DecodeColumns(block);
}

bool BlockDecoder::SolveErasures(const ErasureBlock& block, uint8_t* checkRows) {
    const int lost = block.lostCount;
    int received[kDecodeMaxRows];
    int receivedCount = 0;
    for (int q = 0; q < m_code.ParityCount(); ++q) {
        // Ascending order decides the roles: the first `lost` entries solve, the rest check. With
        // 4 parity rows, row 1 missing and 2 data rows lost, the list is 0, 2, 3; rows 0 and 2
        // solve and row 3 checks.
        if (block.parity[q] != nullptr) received[receivedCount++] = q;
    }
    if (receivedCount < lost) return false;
    ErasurePlan& plan = PlanFor(block, received, receivedCount);
    if (!plan.solvable) return false;

    // Sources: the received data rows, then the first `lost` received parity rows.
    const uint8_t* src[kDecodeMaxRows];
    int nsrc = 0;
    for (int i = 0; i < block.dataCount; ++i) {
        // This order must match the weight columns laid out by SolveLostRows, or each weight would
        // be applied to the wrong row.
        if (block.data[i] != nullptr) src[nsrc++] = block.data[i];
    }
    for (int a = 0; a < lost; ++a) src[nsrc++] = block.parity[received[a]];
    plan.solve.Run(block.len, src, block.rebuilt);

    // Parity rows beyond the ones used must match the rebuilt block encoded again.
    const int spare = receivedCount - lost;
    // With no spare row there is no redundancy left to test the solution against, so it stands as
    // computed.
    if (spare == 0) return true;
    const uint8_t* rows[kDecodeMaxRows];
    for (int i = 0, j = 0; i < block.dataCount; ++i) {
        // Gaps are filled in order, so rebuilt[j] must belong to the j-th missing row, counted
        // upwards.
        rows[i] = block.data[i] != nullptr ? block.data[i] : block.rebuilt[j++];
    }
    uint8_t* checks[kDecodeMaxRows];
    for (int s = 0; s < spare; ++s) checks[s] = checkRows + s * block.len;
    plan.check.Run(block.len, rows, checks);
    for (int s = 0; s < spare; ++s) {
        if (std::memcmp(checks[s], block.parity[received[lost + s]], block.len) != 0) return false;
    }
    return true;
}

ErasurePlan& BlockDecoder::PlanFor(const ErasureBlock& block, const int* received,
                                   int receivedCount) {
    const int lost = block.lostCount;
    // The received parity rows are part of the key because both the equations and the check rows
    // depend on them, not only on what was lost.
    if (ErasurePlan* known =
            m_plans->Find(block.dataCount, block.lost, lost, received, receivedCount)) {
        return *known;
    }
    ErasurePlan& plan =
        m_plans->Replace(block.dataCount, block.lost, lost, received, receivedCount);
    int dataIndex[kDecodeMaxRows];
    int receivedData = 0;
    for (int i = 0, l = 0; i < block.dataCount; ++i) {
        // A merge of two ascending lists, so block.lost has to be sorted. With 5 data rows and 1
        // and 3 lost, dataIndex becomes 0, 2, 4.
        if (l < lost && block.lost[l] == i) {
            ++l;
        } else {
            dataIndex[receivedData++] = i;
        }
    }
    // The verdict is stored in the plan as well, since SolveErasures reads it there for known and
    // new plans alike.
    plan.solvable = SolveLostRows(block, received, dataIndex, receivedData);
    if (!plan.solvable) return plan;
    const uint8_t* coefficients[kDecodeMaxRows];
    const int width = lost + receivedData + lost;
    // Skips the identity part at the start of each row. With 2 rows lost and 3 received, the width
    // is 7 and the weights of the second lost row are the 5 bytes from index 1 * 7 + 2 = 9.
    for (int j = 0; j < lost; ++j) coefficients[j] = &m_system[j * width + lost];
    plan.solve.Prepare(receivedData + lost, lost, coefficients);
    const int spare = receivedCount - lost;
    // The check encodes the complete data rows, so it uses rows of the code's own matrix, not the
    // solved weights.
    for (int s = 0; s < spare; ++s) coefficients[s] = m_code.Row(received[lost + s]);
    plan.check.Prepare(block.dataCount, spare, coefficients);
    return plan;
}

// Used parity row a is P_a = A_a * lost + B_a * received, with A the parity matrix at the lost
// columns and B at the received ones. Gauss-Jordan turns the rows [A_a | B_a | unit_a] into
// [I | inverse(A) B | inverse(A)]: row j then holds the weights of lost row j over the sources,
// received data rows first. An MDS code makes A regular; false otherwise.
bool BlockDecoder::SolveLostRows(const ErasureBlock& block, const int* used, const int* dataIndex,
                                 int receivedData) {
    const int n = block.lostCount;
    const int width = n + receivedData + n;
    uint8_t* m = m_system.get();
    for (int a = 0; a < n; ++a) {
        const uint8_t* parity = m_code.Row(used[a]);
        uint8_t* row = &m[a * width];
        // Addition in GF(2^8) is XOR and its own inverse, so the received part can change sides of
        // the equation without a sign.
        for (int c = 0; c < n; ++c) row[c] = parity[block.lost[c]];
        for (int s = 0; s < receivedData; ++s) row[n + s] = parity[dataIndex[s]];
        std::memset(row + n + receivedData, 0, n);
        row[n + receivedData + a] = 1;
    }
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        while (pivot < n && m[pivot * width + col] == 0) ++pivot;
        // No row from col down has a nonzero entry in this column, so the used parity rows do not
        // determine the lost ones.
        if (pivot == n) return false;
        uint8_t* pivotRow = &m[col * width];
        // The whole row moves, unit part included, so that the inverse still refers to the parity
        // rows in their source order.
        if (pivot != col) std::swap_ranges(&m[pivot * width], &m[pivot * width + width], pivotRow);
        // Columns before col are zero in the pivot row already.
        gf::ScaleRow(gf::Inverse(pivotRow[col]), pivotRow + col, width - col);
        for (int r = 0; r < n; ++r) {
            uint8_t* row = &m[r * width];
            // Rows above the pivot are cleared as well as those below, which makes a separate back
            // substitution unnecessary.
            if (r != col && row[col] != 0) {
                gf::MulAddRow(row[col], pivotRow + col, row + col, width - col);
            }
        }
    }
    return true;
}

bool BlockDecoder::DecodeColumns(const ErasureBlock& block) const {
    const rs_codec* codec = m_code.Codec();
    const int k = m_code.DataCount();
    int32_t erasures[kDecodeMaxSymbols];
    int count = 0;
    // The codec counts positions in the unshortened codeword, while the column buffer leaves the
    // pad out. With pad 100 and 123 data symbols, lost row 5 is position 105 and parity row 2 is
    // position 225.
    for (int j = 0; j < block.lostCount; ++j) erasures[count++] = codec->pad + block.lost[j];
    for (int q = 0; q < m_code.ParityCount(); ++q) {
        if (block.parity[q] == nullptr) erasures[count++] = codec->pad + k + q;
    }
    for (size_t j = 0; j < block.len; ++j) {
        uint8_t column[kDecodeMaxSymbols] = {};
        for (int i = 0; i < block.dataCount; ++i) {
            // Lost symbols stay zero and are covered by the erasure list. Rows from dataCount up
            // to K are zero too but are not listed, because their value is known.
            if (block.data[i] != nullptr) column[i] = block.data[i][j];
        }
        for (int q = 0; q < m_code.ParityCount(); ++q) {
            if (block.parity[q] != nullptr) column[k + q] = block.parity[q][j];
        }
        // The decoder writes the located positions back; every column starts from the same list.
        int32_t located[kDecodeMaxSymbols];
        std::memcpy(located, erasures, count * sizeof(erasures[0]));
        // A negative result means the column cannot be corrected. The whole block fails then,
        // although earlier columns are already in the rebuilt rows.
        if (rs_codec_decode(codec, column, located, count) < 0) return false;
        for (int l = 0; l < block.lostCount; ++l) block.rebuilt[l][j] = column[block.lost[l]];
    }
    return true;
}

}  // namespace fennor
