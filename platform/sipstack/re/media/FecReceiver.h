// The receiving side's FEC of one RTP stream, with the parameters the far side's SDP announced.
//
// Data packets as received are kept (the last 512); a FEC packet is checked first (length at
// least 23 + L + 2k and at most 23 + 1500 + 2k, k and m as announced, its index below m, the
// block's sequence span k - 1 steps) and dropped when bad; only its 23 + L + 2k bytes are kept.
// Once a block misses no more data packets than FEC packets arrived, rs_fec_decode rebuilds them
// and they are returned for the RTP path. One thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/sipstack/re/media/FecParams.h"

class IRS_FEC_Manager;

namespace sipstack::media {

struct FecCounts {
    uint64_t recovered = 0;  // data packets rebuilt
    uint64_t fecPackets = 0; // FEC packets accepted
    uint64_t blocksLost = 0; // blocks that missed more than FEC could rebuild
    uint64_t malformed = 0;  // FEC packets dropped by the checks
};

class FecReceiver {
public:
    explicit FecReceiver(const FecParams& announced);
    ~FecReceiver();
    FecReceiver(const FecReceiver&) = delete;
    FecReceiver& operator=(const FecReceiver&) = delete;

    bool Ready() const { return m_manager != nullptr; }
    void AddData(const uint8_t* packet, size_t size);
    // The data packets this FEC packet lets us rebuild (whole RTP packets).
    std::vector<std::vector<uint8_t>> AddFec(const uint8_t* packet, size_t size);
    const FecCounts& Counts() const { return m_counts; }

private:
    struct Block {
        uint16_t seqA = 0;
        std::vector<std::vector<uint8_t>> fec;  // by index; empty when not received
        size_t fecReceived = 0;
        bool done = false;
    };
    size_t Missing(const Block& block) const;
    std::vector<std::vector<uint8_t>> Rebuild(Block* block);
    void Retire(const Block& block);

    FecParams m_params;
    IRS_FEC_Manager* m_manager = nullptr;
    std::map<uint16_t, std::vector<uint8_t>> m_data;
    std::deque<uint16_t> m_dataOrder;
    std::map<uint64_t, Block> m_blocks;  // by ssrc, seq_a, seq_b
    std::deque<uint64_t> m_blockOrder;
    FecCounts m_counts;
};

}  // namespace sipstack::media
