#include "BlockDecoder.h"

#include <cstring>
#include <new>
#include <utility>

#include "CodingLevel.h"
#include "GfField.h"
#include "GfKernels.h"

namespace fennor {

namespace {
constexpr int kMaxRows = ErasureBlock::kMaxRows;
constexpr int kMaxSymbols = 256;
}  // namespace

std::unique_ptr<BlockDecoder> BlockDecoder::Create(const BlockCode& code) {
    std::unique_ptr<BlockDecoder> decoder(new (std::nothrow) BlockDecoder(code));
    if (!decoder) return nullptr;
    const size_t m = code.ParityCount();
    const size_t k = code.DataCount();
    decoder->m_square.reset(new (std::nothrow) uint8_t[m * m + 1]);
    decoder->m_inverse.reset(new (std::nothrow) uint8_t[m * m + 1]);
    decoder->m_tables.reset(new (std::nothrow) uint8_t[m * k * gf::kSplitTableSize + 1]);
    if (!decoder->m_square || !decoder->m_inverse || !decoder->m_tables) return nullptr;
    return decoder;
}

bool BlockDecoder::Decode(const ErasureBlock& block, uint8_t* checkRows) {
    if (block.lostCount == 0) return true;
    if (ActiveCodingLevel() != CodingLevel::kColumn && SolveErasures(block, checkRows)) return true;
    return DecodeColumns(block);
}

bool BlockDecoder::SolveErasures(const ErasureBlock& block, uint8_t* checkRows) {
    const int lost = block.lostCount;
    int received[kMaxRows];
    int receivedCount = 0;
    for (int q = 0; q < m_code.ParityCount(); ++q) {
        if (block.parity[q] != nullptr) received[receivedCount++] = q;
    }
    if (receivedCount < lost || !InvertLostSubmatrix(block, received)) return false;

    // Sources: the received data rows, then the first `lost` received parity rows.
    const uint8_t* src[kMaxRows];
    int dataIndex[kMaxRows];
    int nsrc = 0;
    for (int i = 0; i < block.dataCount; ++i) {
        if (block.data[i] == nullptr) continue;
        dataIndex[nsrc] = i;
        src[nsrc++] = block.data[i];
    }
    const int receivedData = nsrc;
    for (int a = 0; a < lost; ++a) src[nsrc++] = block.parity[received[a]];

    // Lost row j = sum over a of inverse[j][a] * (parity row a + its received-data part).
    const uint8_t* tables[kMaxRows];
    const size_t tableStride = static_cast<size_t>(m_code.DataCount()) * gf::kSplitTableSize;
    for (int j = 0; j < lost; ++j) {
        const uint8_t* inv = &m_inverse[j * lost];
        uint8_t* t = &m_tables[j * tableStride];
        for (int s = 0; s < receivedData; ++s) {
            uint8_t c = 0;
            for (int a = 0; a < lost; ++a) {
                c ^= gf::Mul(inv[a], m_code.Coefficient(received[a], dataIndex[s]));
            }
            std::memcpy(t + s * gf::kSplitTableSize, gf::SplitTable(c), gf::kSplitTableSize);
        }
        for (int a = 0; a < lost; ++a) {
            std::memcpy(t + (receivedData + a) * gf::kSplitTableSize, gf::SplitTable(inv[a]),
                        gf::kSplitTableSize);
        }
        tables[j] = t;
    }
    gf::DotProduct(block.len, nsrc, src, lost, block.rebuilt, tables);

    // Parity rows beyond the ones used must match the rebuilt block encoded again.
    const int spare = receivedCount - lost;
    if (spare == 0) return true;
    const uint8_t* rows[kMaxRows];
    for (int i = 0, j = 0; i < block.dataCount; ++i) {
        rows[i] = block.data[i] != nullptr ? block.data[i] : block.rebuilt[j++];
    }
    uint8_t* checks[kMaxRows];
    for (int s = 0; s < spare; ++s) {
        checks[s] = checkRows + s * block.len;
        tables[s] = m_code.Tables(received[lost + s]);
    }
    gf::DotProduct(block.len, block.dataCount, rows, spare, checks, tables);
    for (int s = 0; s < spare; ++s) {
        if (std::memcmp(checks[s], block.parity[received[lost + s]], block.len) != 0) return false;
    }
    return true;
}

// Gauss-Jordan over the parity submatrix: rows are the first lostCount received parity rows,
// columns the lost data rows. An MDS code makes it regular; false otherwise.
bool BlockDecoder::InvertLostSubmatrix(const ErasureBlock& block, const int* used) {
    const int n = block.lostCount;
    uint8_t* a = m_square.get();
    uint8_t* inv = m_inverse.get();
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            a[r * n + c] = m_code.Coefficient(used[r], block.lost[c]);
            inv[r * n + c] = r == c ? 1 : 0;
        }
    }
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        while (pivot < n && a[pivot * n + col] == 0) ++pivot;
        if (pivot == n) return false;
        if (pivot != col) {
            for (int c = 0; c < n; ++c) {
                std::swap(a[pivot * n + c], a[col * n + c]);
                std::swap(inv[pivot * n + c], inv[col * n + c]);
            }
        }
        const uint8_t scale = gf::Inverse(a[col * n + col]);
        for (int c = 0; c < n; ++c) {
            a[col * n + c] = gf::Mul(a[col * n + c], scale);
            inv[col * n + c] = gf::Mul(inv[col * n + c], scale);
        }
        for (int r = 0; r < n; ++r) {
            const uint8_t f = a[r * n + col];
            if (r == col || f == 0) continue;
            for (int c = 0; c < n; ++c) {
                a[r * n + c] ^= gf::Mul(f, a[col * n + c]);
                inv[r * n + c] ^= gf::Mul(f, inv[col * n + c]);
            }
        }
    }
    return true;
}

bool BlockDecoder::DecodeColumns(const ErasureBlock& block) const {
    const rs_codec* codec = m_code.Codec();
    const int k = m_code.DataCount();
    int32_t erasures[kMaxSymbols];
    int count = 0;
    for (int j = 0; j < block.lostCount; ++j) erasures[count++] = codec->pad + block.lost[j];
    for (int q = 0; q < m_code.ParityCount(); ++q) {
        if (block.parity[q] == nullptr) erasures[count++] = codec->pad + k + q;
    }
    for (size_t j = 0; j < block.len; ++j) {
        uint8_t column[kMaxSymbols] = {};
        for (int i = 0; i < block.dataCount; ++i) {
            if (block.data[i] != nullptr) column[i] = block.data[i][j];
        }
        for (int q = 0; q < m_code.ParityCount(); ++q) {
            if (block.parity[q] != nullptr) column[k + q] = block.parity[q][j];
        }
        // The decoder writes the located positions back; every column starts from the same list.
        int32_t located[kMaxSymbols];
        std::memcpy(located, erasures, count * sizeof(erasures[0]));
        if (rs_codec_decode(codec, column, located, count) < 0) return false;
        for (int l = 0; l < block.lostCount; ++l) block.rebuilt[l][j] = column[block.lost[l]];
    }
    return true;
}

}  // namespace fennor
