// CRs_fecManager: the FEC manager of one stream. Column j of a block is byte j of every data
// packet, zero-padded to the longest one (L), and is one codeword of a shortened RS(k + m, k); FEC
// packet p of a block carries one parity symbol of every column.
//
// Init builds the codec, its block code, encoder and decoder and the two work matrices; Encode and
// Decode then allocate nothing. One thread at a time; managers are independent of each other.
#pragma once

#include <cstdint>
#include <memory>

#include "BlockCode.h"
#include "BlockDecoder.h"
#include "EncodePlan.h"
#include "ErasureBlock.h"
#include "RsCodec.h"
#include "fennor.h"

namespace fennor {

enum FecResult : int {
    kFecOk = 0,
    kFecTooManyData = -1,
    kFecTooManyFec = -2,
    kFecBlockTooLarge = -3,
    kFecNotInitialised = -4,
    kFecNoFecReceived = -5,
    kFecTooManyLost = -6,
    kFecWrongSlot = -7,
    kFecCountMismatch = -8,
    kFecUncorrectable = -9,
    kFecMalformed = -10,
};

// Rows of the full-length code, and of the work matrices per byte of max_len.
constexpr int kFecBlockRows = 255;

}  // namespace fennor

class CRs_fecManager final : public IRS_FEC_Manager {
public:
    CRs_fecManager() = default;
    ~CRs_fecManager() = default;
    CRs_fecManager(const CRs_fecManager&) = delete;
    CRs_fecManager& operator=(const CRs_fecManager&) = delete;

    bool Init(int k, int m, int max_len) override;
    int Encode(rs_fec_encode_param param) override;
    int Decode(rs_fec_decode_param param) override;

private:
    // Row i of a block: the packet itself when it is L bytes long, else its copy zero-padded to L
    // in row i of the matrix.
    const uint8_t* BlockRow(uint8_t* matrix, size_t blockLen, int i, const uint8_t* packet,
                            size_t length) const;
    // Reads a received block's description from its flags and FEC packets and checks it against the
    // buffers and the settings: the lost rows, the received parity rows, L and the k lengths.
    int DescribeBlock(const rs_fec_decode_param& d, fennor::ErasureBlock& block, uint16_t* lengths,
                      int* receivedFec) const;
    int MaxPacketLength() const { return m_maxLen; }

    RsCodecPtr m_codec;      // the stream's codec; none before Init
    int32_t m_blockLen = 0;  // 255 after Init
    int32_t m_fecCount = 0;  // m: FEC packets per block, parity symbols per column
    uint16_t m_fecSeq = 0;   // sequence number of the next FEC packet
    std::unique_ptr<uint8_t[]> m_encodeMatrix;       // block rows of Encode
    std::unique_ptr<uint8_t[]> m_decodeMatrix;       // block rows and check rows of Decode
    int32_t m_matrixSize = 1024;                     // max_len x 255 after Init
    int32_t m_maxLen = 0;                            // max_len
    int32_t m_dataCount = 0;                         // k: data packets per block
    int32_t m_pad = 0;                               // 255 - k - m
    std::unique_ptr<fennor::BlockCode> m_blockCode;  // parity matrix of m_codec
    std::unique_ptr<fennor::EncodePlan> m_encoder;   // m_blockCode prepared for Encode
    std::unique_ptr<fennor::BlockDecoder> m_decoder;
};
