/*
 * Gathers sent RTP packets into blocks and turns each full block into FEC packets for the caller
 * to send. Packets wait as copies in a lane, and the one that brings a lane to k triggers the
 * encoding and empties it. The receiver checks that a block's first and last numbers lie k - 1
 * steps apart, so packets must be added in sending order and without gaps.
 */
#include "platform/sipstack/re/media/FecSender.h"

#include <algorithm>

#include "fennor.h"

namespace sipstack::media {

FecSender::FecSender(const FecParams& params) : m_params(params) {
    if (!params.On()) return;
    m_manager = rs_fec_new(0);
    if (m_manager && rs_fec_init(m_manager, params.k, params.m, static_cast<int>(kFecMaxPacket)) != 0) {
        rs_fec_delete(m_manager);
        m_manager = nullptr;
    }
}

FecSender::~FecSender() { rs_fec_delete(m_manager); }

std::vector<std::vector<uint8_t>> FecSender::Add(const uint8_t* packet, size_t size) {
    std::vector<std::vector<uint8_t>> out;
    if (!m_manager || size < 12 || size > kFecMaxPacket || m_params.m == 0) return out;
    const uint16_t seq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
    // Interleaved, packets 10, 12, 14 fill one lane and 11, 13, 15 the other, so two neighbours
    // lost together fall into different blocks.
    std::vector<std::vector<uint8_t>>& lane = m_lanes[m_params.interleaved ? seq & 1 : 0];
    lane.emplace_back(packet, packet + size);
    if (lane.size() < static_cast<size_t>(m_params.k)) return out;

    std::vector<uint8_t*> data;
    std::vector<uint16_t> lengths;
    size_t longest = 0;
    for (auto& p : lane) {
        data.push_back(p.data());
        lengths.push_back(static_cast<uint16_t>(p.size()));
        longest = std::max(longest, p.size());
    }
    // Sized for the header, the longest packet and two bytes per data packet: k 10 with a longest
    // packet of 1200 gives 1243 bytes.
    std::vector<std::vector<uint8_t>> fec(static_cast<size_t>(m_params.m),
                                          std::vector<uint8_t>(23 + longest + 2 * lane.size()));
    std::vector<uint8_t*> fecPointers;
    for (auto& f : fec) fecPointers.push_back(f.data());
    rs_fec_encode_param param{};
    param.data = data.data();
    param.lengths = lengths.data();
    param.k = static_cast<uint8_t>(lane.size());
    param.m = static_cast<uint8_t>(m_params.m);
    // The library copies these fields' bytes as they lie in memory: keep them in network order.
    std::copy_n(lane.front().data() + 8, 4, reinterpret_cast<uint8_t*>(&param.ssrc));
    std::copy_n(lane.front().data() + 2, 2, reinterpret_cast<uint8_t*>(&param.seq_a));
    std::copy_n(lane.back().data() + 2, 2, reinterpret_cast<uint8_t*>(&param.seq_b));
    param.fec = fecPointers.data();
    if (rs_fec_encode(m_manager, param) == 0) {
        m_sent += fec.size();
        out = std::move(fec);
    }
    // Cleared only now because the data pointers refer to the lane's packets, and also after a
    // failure, so the next block starts empty.
    lane.clear();
    return out;
}

}  // namespace sipstack::media
