// The sending side's FEC of one RTP stream: packets as sent are gathered per lane (one lane, or
// even and odd sequence numbers when interleaved); each full block of k goes to rs_fec_encode
// (ssrc, first and last sequence number as seq_a and seq_b in network order), whose m FEC packets
// are sent after it. One thread (the stack thread).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sipstack/re/media/FecParams.h"

class IRS_FEC_Manager;

namespace sipstack::media {

class FecSender {
public:
    explicit FecSender(const FecParams& params);
    ~FecSender();
    FecSender(const FecSender&) = delete;
    FecSender& operator=(const FecSender&) = delete;

    bool Ready() const { return m_manager != nullptr; }
    // Takes one RTP packet as sent; the FEC packets to send after it (none until a block fills).
    std::vector<std::vector<uint8_t>> Add(const uint8_t* packet, size_t size);
    uint64_t FecSent() const { return m_sent; }

private:
    FecParams m_params;
    IRS_FEC_Manager* m_manager = nullptr;
    std::vector<std::vector<uint8_t>> m_lanes[2];
    uint64_t m_sent = 0;
};

}  // namespace sipstack::media
