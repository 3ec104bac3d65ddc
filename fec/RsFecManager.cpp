/*
 * Turns packets into the rows of a block code and back. Init prepares the coder objects and two
 * matrices that later calls reuse, so calls on one manager must not overlap. Encode pads uneven
 * packets, has the parity written straight into the FEC packets and then adds their headers and
 * lengths. Decode first lets DescribeBlock check the flags and FEC packets, then points the
 * decoder at received rows and at destinations for the lost ones, and finally copies out what was
 * not rebuilt in place.
 */
#include "RsFecManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "ErasureBlock.h"
#include "FecPacket.h"

using namespace fennor;

namespace {

// The largest length that the uint16_t length fields can hold; times 255 rows it still fits an
// int32_t.
constexpr int kMaxPacketLength = 65535;

std::unique_ptr<uint8_t[]> NewMatrix(size_t size) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size + 1]);
}

}  // namespace

bool CRs_fecManager::Init(int k, int m, int max_len) {
    if (k < 1 || m < 0 || k + m > kFecBlockRows || max_len < 0 || max_len > kMaxPacketLength) {
        return false;
    }
    // Unused rows become leading zero symbols: k = 10 and m = 4 give a pad of 241.
    const int pad = kFecBlockRows - k - m;
    RsCodecPtr codec(rs_codec_create(8, 0x11D, 1, 1, m, pad));
    if (!codec) return false;
    std::unique_ptr<BlockCode> code = BlockCode::Create(codec.get());
    std::unique_ptr<BlockDecoder> decoder = code ? BlockDecoder::Create(*code) : nullptr;
    std::unique_ptr<EncodePlan> encoder = code ? EncodePlan::Create(*code) : nullptr;
    const int32_t matrixSize = max_len * kFecBlockRows;
    std::unique_ptr<uint8_t[]> encodeMatrix = NewMatrix(matrixSize);
    std::unique_ptr<uint8_t[]> decodeMatrix = NewMatrix(matrixSize);
    if (!decoder || !encoder || !encodeMatrix || !decodeMatrix) return false;

    // Members change only after everything has been built, so a failure leaves the old set-up
    // working. The old decoder and encoder go before the block code and codec they were made from.
    m_decoder = std::move(decoder);
    m_encoder = std::move(encoder);
    m_blockCode = std::move(code);
    m_codec = std::move(codec);
    m_fecCount = m;
    m_blockLen = kFecBlockRows;
    m_pad = pad;
    m_matrixSize = matrixSize;
    m_maxLen = max_len;
    m_dataCount = k;
    m_fecSeq = 0;
    m_encodeMatrix = std::move(encodeMatrix);
    m_decodeMatrix = std::move(decodeMatrix);
    return true;
}

// length must not exceed blockLen, or the unsigned subtraction wraps. The result may be the
// caller's own packet, which must then stay unchanged while the row is in use.
const uint8_t* CRs_fecManager::BlockRow(uint8_t* matrix, size_t blockLen, int i,
                                        const uint8_t* packet, size_t length) const {
    if (length == blockLen) return packet;
    uint8_t* row = matrix + blockLen * i;
    if (length != 0) std::memcpy(row, packet, length);
    std::memset(row + length, 0, blockLen - length);
    return row;
}

int CRs_fecManager::Encode(rs_fec_encode_param p) {
    if (!m_codec) return kFecNotInitialised;
    uint16_t longest = 0;
    uint16_t shortest = UINT16_MAX;
    for (int i = 0; i < p.k; ++i) {
        longest = std::max(longest, p.lengths[i]);
        shortest = std::min(shortest, p.lengths[i]);
    }
    const size_t blockLen = longest;
    if (p.k > m_dataCount) return kFecTooManyData;
    if (p.m > m_fecCount) return kFecTooManyFec;
    // Limits the product, not the single length: with max_len 100 the matrix has 25500 bytes, so
    // 10 packets may be 2550 long.
    if (blockLen * p.k > static_cast<size_t>(m_matrixSize)) return kFecBlockTooLarge;

    // Packets of equal length are the block's rows as they are.
    const uint8_t* const* rows = p.data;
    const uint8_t* padded[kFecBlockRows];
    if (shortest != longest) {
        for (int i = 0; i < p.k; ++i) {
            padded[i] = BlockRow(m_encodeMatrix.get(), blockLen, i, p.data[i], p.lengths[i]);
        }
        rows = padded;
    }
    uint8_t* parity[kFecBlockRows];
    // With m = 4 in the manager and 2 packets wanted, these buffers receive parity symbols 2 and
    // 3.
    for (int f = 0; f < p.m; ++f) parity[f] = FecPacketWriter(p.fec[f]).Parity();
    // A block with fewer FEC packets than the manager's m gets the last parity symbols.
    m_encoder->Encode(blockLen, p.k, rows, m_fecCount - p.m, p.m, parity);

    FecHeader header;
    std::memcpy(header.ssrc, &p.ssrc, 4);
    std::memcpy(header.seqA, &p.seq_a, 2);
    std::memcpy(header.seqB, &p.seq_b, 2);
    header.fecCount = p.m;
    header.blockLen = static_cast<uint16_t>(blockLen);
    header.dataCount = p.k;
    for (int f = 0; f < p.m; ++f) {
        FecPacketWriter packet(p.fec[f]);
        header.index = static_cast<uint8_t>(f);
        // Runs on across blocks, wraps from 65535 to 0 and restarts at Init. A rejected block uses
        // up no number.
        header.sequence = m_fecSeq++;
        packet.WriteHeader(header);
        packet.WriteLengths(blockLen, p.lengths, p.k);
    }
    return kFecOk;
}

int CRs_fecManager::DescribeBlock(const rs_fec_decode_param& d, ErasureBlock& block,
                                  uint16_t* lengths, int* receivedFec) const {
    const int k = d.k;
    const int n = d.n;
    if (k > m_dataCount || n < k) return kFecMalformed;
    *receivedFec = 0;
    block.lostCount = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t present = d.present[i];
        // Flags are summed into the received count, so a value other than 0 or 1 would distort it.
        if (present > 1) return kFecMalformed;
        if (i >= k) {
            *receivedFec += present;
        } else if (present == 0) {
            block.lost[block.lostCount++] = i;
        }
    }
    // Tested before the losses: a block without any FEC packet gets this result even when all its
    // data arrived.
    if (*receivedFec == 0) return kFecNoFecReceived;
    // Returns before any FEC packet is read; Decode then leaves the caller's buffers and lengths
    // untouched.
    if (block.lostCount == 0) return kFecOk;
    if (block.lostCount > *receivedFec) return kFecTooManyLost;
    // The block's FEC count is checked before it sizes the list of unsent parity symbols.
    if (n - k > m_fecCount) return kFecCountMismatch;
    // Matches Encode's use of the last symbols: with m = 4 and 2 FEC packets, unsent is 2 and
    // packet 0 supplies parity row 2.
    const int unsent = m_fecCount - (n - k);

    // Every received FEC packet sits in its slot and describes the same block; the last one is the
    // reference for the block's description.
    const uint8_t* last = nullptr;
    std::fill_n(block.parity, unsent, nullptr);
    for (int i = k; i < n; ++i) {
        block.parity[unsent + i - k] = nullptr;
        if (d.present[i] == 0) continue;
        const FecPacketReader packet(d.fec[i - k]);
        if (packet.Index() != i - k) return kFecWrongSlot;
        if (last != nullptr && packet.BlockLength() != FecPacketReader(last).BlockLength()) {
            return kFecMalformed;
        }
        last = d.fec[i - k];
        block.parity[unsent + i - k] = packet.Parity();
    }
    const FecPacketReader reference(last);
    if (unsent != m_fecCount - reference.FecCount()) return kFecCountMismatch;
    block.len = reference.BlockLength();
    block.dataCount = k;
    // Must come before the lengths are read, because their place in the packet depends on the
    // block length and their number on k.
    if (block.len > static_cast<size_t>(MaxPacketLength()) || reference.DataCount() != k) {
        return kFecMalformed;
    }
    for (int i = 0; i < k; ++i) {
        lengths[i] = reference.Length(block.len, i);
        // BlockRow and the final copy rely on this bound.
        if (lengths[i] > block.len) return kFecMalformed;
    }
    return kFecOk;
}

int CRs_fecManager::Decode(rs_fec_decode_param d) {
    if (!m_codec) return kFecNotInitialised;
    ErasureBlock block;
    uint16_t lengths[kFecBlockRows];
    int receivedFec = 0;
    const int described = DescribeBlock(d, block, lengths, &receivedFec);
    if (described != kFecOk || block.lostCount == 0) return described;

    // Without spare FEC packets nothing is left to check and the decode cannot fail: full-length
    // packets are rebuilt in place. Otherwise the caller's buffers are written only on success.
    const bool inPlace = receivedFec == block.lostCount;
    const size_t blockLen = block.len;
    uint8_t* matrix = m_decodeMatrix.get();
    for (int i = 0, lost = 0; i < d.k; ++i) {
        if (d.present[i] != 0) {
            block.data[i] = BlockRow(matrix, blockLen, i, d.data[i], lengths[i]);
        } else {
            // The decoder writes whole rows of blockLen bytes, so a shorter packet is rebuilt in
            // the matrix and only its own length is copied out. lost counts in the same order as
            // block.lost: flags 1, 0, 1, 0 put rows 1 and 3 in rebuilt[0] and rebuilt[1].
            const bool direct = inPlace && lengths[i] == blockLen;
            block.data[i] = nullptr;
            block.rebuilt[lost++] = direct ? d.data[i] : matrix + blockLen * i;
        }
    }
    // Rows m_dataCount .. 254 of the matrix are free for the decoder's check rows.
    if (!m_decoder->Decode(block, matrix + blockLen * m_dataCount)) return kFecUncorrectable;

    for (int l = 0; l < block.lostCount; ++l) {
        const int i = block.lost[l];
        // An empty packet may have no buffer at all (max_len 0): nothing to copy then.
        if (lengths[i] != 0 && block.rebuilt[l] != d.data[i]) {
            std::memcpy(d.data[i], block.rebuilt[l], lengths[i]);
        }
    }
    // Reached only after a successful rebuild, so a failed decode leaves the caller's lengths
    // alone.
    CopyLengths(reinterpret_cast<uint8_t*>(d.lengths), lengths, d.k);
    return kFecOk;
}
