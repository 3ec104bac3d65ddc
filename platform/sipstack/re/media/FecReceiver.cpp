/*
 * Rebuilds lost RTP packets of one stream from its FEC packets. AddData keeps recent data packets
 * by sequence number, and AddFec checks a FEC packet, files it under its block and calls Rebuild
 * once enough has arrived. Both work on the same store, and rebuilt packets go back into it as
 * well as to the caller. Data and blocks are each dropped oldest first, so memory stays bounded.
 */
#include "platform/sipstack/re/media/FecReceiver.h"

#include <algorithm>

#include "fennor.h"

namespace sipstack::media {
namespace {

constexpr size_t kKeptData = 512;
constexpr size_t kKeptBlocks = 16;
constexpr size_t kFecHeader = 23;

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Copies what fits of `from` into the start of `to`.
void CopyBounded(const std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
}

}  // namespace

// Without k or m, or when the library cannot be set up, the manager stays null and AddData and
// AddFec do nothing.
FecReceiver::FecReceiver(const FecParams& announced) : m_params(announced) {
    if (!announced.On() || announced.m == 0) return;
    m_manager = rs_fec_new(0);
    if (m_manager &&
        rs_fec_init(m_manager, announced.k, announced.m, static_cast<int>(kFecMaxPacket)) != 0) {
        rs_fec_delete(m_manager);
        m_manager = nullptr;
    }
}

FecReceiver::~FecReceiver() { rs_fec_delete(m_manager); }

void FecReceiver::AddData(const uint8_t* packet, size_t size) {
    if (!m_manager || size < 12 || size > kFecMaxPacket) return;
    uint16_t seq = BigEndian16(packet + 2);
    // The first copy of a sequence number wins. Old entries have to leave the store, or after the
    // 16-bit number wraps a new packet would be taken for a duplicate.
    if (m_data.count(seq)) return;
    m_data[seq].assign(packet, packet + size);
    m_dataOrder.push_back(seq);
    if (m_dataOrder.size() > kKeptData) {
        m_data.erase(m_dataOrder.front());
        m_dataOrder.pop_front();
    }
}

// The cast wraps sequence numbers at 65536: with k 4, interleaved, and seqA 65534 it looks for
// 65534, 0, 2 and 4.
size_t FecReceiver::Missing(const Block& block) const {
    const int step = m_params.interleaved ? 2 : 1;
    size_t missing = 0;
    for (int i = 0; i < m_params.k; ++i)
        missing += m_data.count(static_cast<uint16_t>(block.seqA + i * step)) == 0;
    return missing;
}

// Called just before a block is dropped. A done block is skipped because it was either complete,
// rebuilt, or already counted as lost by Rebuild.
void FecReceiver::Retire(const Block& block) {
    if (!block.done && Missing(block) > 0) ++m_counts.blocksLost;
}

std::vector<std::vector<uint8_t>> FecReceiver::AddFec(const uint8_t* packet, size_t size) {
    std::vector<std::vector<uint8_t>> rebuilt;
    if (!m_manager) return rebuilt;
    if (size < kFecHeader) {
        ++m_counts.malformed;
        return rebuilt;
    }
    const int k = packet[22], m = packet[16], index = packet[17];
    // The block length has its low byte first, unlike the sequence numbers around it.
    const size_t blockLen = static_cast<size_t>(packet[18] | packet[19] << 8);
    const uint16_t seqA = BigEndian16(packet + 12), seqB = BigEndian16(packet + 14);
    const int step = m_params.interleaved ? 2 : 1;
    // The packet as its header describes it, and the longest one any block of ours can carry.
    const size_t declared = kFecHeader + blockLen + 2 * static_cast<size_t>(k);
    const size_t largest = kFecHeader + kFecMaxPacket + 2 * static_cast<size_t>(k);
    // These checks guard the indexing and copying below: index must fit the block's fec list, and
    // the declared length must lie within the received bytes. The span is compared in 16 bits, so
    // k 10 interleaved accepts seqA 65530 with seqB 12, a distance of 18.
    if (k != m_params.k || m != m_params.m || index >= m || blockLen > kFecMaxPacket ||
        size < declared || size > largest ||
        static_cast<uint16_t>(seqB - seqA) != static_cast<uint16_t>((k - 1) * step)) {
        ++m_counts.malformed;
        return rebuilt;
    }
    ++m_counts.fecPackets;
    uint64_t key = static_cast<uint64_t>(BigEndian16(packet + 8)) << 48 |
                   static_cast<uint64_t>(BigEndian16(packet + 10)) << 32 |
                   static_cast<uint64_t>(seqA) << 16 | seqB;
    auto found = m_blocks.find(key);
    if (found == m_blocks.end()) {
        if (m_blockOrder.size() >= kKeptBlocks) {
            // The count must be taken before the erase, while the block can still be compared with
            // the stored data.
            Retire(m_blocks[m_blockOrder.front()]);
            m_blocks.erase(m_blockOrder.front());
            m_blockOrder.pop_front();
        }
        found = m_blocks.emplace(key, Block()).first;
        found->second.seqA = seqA;
        found->second.fec.resize(static_cast<size_t>(m));
        m_blockOrder.push_back(key);
    }
    Block& block = found->second;
    // Repeats of an index are ignored, so fecReceived counts distinct packets, which the
    // comparison with missing relies on.
    if (block.done || !block.fec[static_cast<size_t>(index)].empty()) return rebuilt;
    block.fec[static_cast<size_t>(index)].assign(packet, packet + declared);
    ++block.fecReceived;
    size_t missing = Missing(block);
    if (missing == 0) {
        block.done = true;
    } else if (missing <= block.fecReceived) {
        rebuilt = Rebuild(&block);
    }
    return rebuilt;
}

std::vector<std::vector<uint8_t>> FecReceiver::Rebuild(Block* block) {
    const size_t k = static_cast<size_t>(m_params.k), m = static_cast<size_t>(m_params.m);
    const int step = m_params.interleaved ? 2 : 1;
    // Each buffer has the largest size a block can need, zero-filled past the packet's end,
    // because packets of a block differ in length and lost ones have none yet.
    std::vector<std::vector<uint8_t>> data(k, std::vector<uint8_t>(kFecMaxPacket, 0));
    std::vector<std::vector<uint8_t>> fec(m, std::vector<uint8_t>(kFecHeader + kFecMaxPacket + 2 * k, 0));
    // The first k flags stand for data packets and the next m for FEC packets, in the order of the
    // pointer lists.
    std::vector<uint8_t> present(k + m, 0);
    std::vector<uint8_t*> dataPointers, fecPointers;
    for (size_t i = 0; i < k; ++i) {
        auto it = m_data.find(static_cast<uint16_t>(block->seqA + static_cast<int>(i) * step));
        if (it != m_data.end()) {
            CopyBounded(it->second, data[i]);
            present[i] = 1;
        }
        dataPointers.push_back(data[i].data());
    }
    for (size_t i = 0; i < m; ++i) {
        if (!block->fec[i].empty()) {
            CopyBounded(block->fec[i], fec[i]);
            present[k + i] = 1;
        }
        fecPointers.push_back(fec[i].data());
    }
    std::vector<uint16_t> lengths(k, 0);
    rs_fec_decode_param param{};
    param.k = static_cast<uint8_t>(k);
    param.n = static_cast<uint8_t>(k + m);
    param.present = present.data();
    param.data = dataPointers.data();
    param.fec = fecPointers.data();
    param.lengths = lengths.data();
    std::vector<std::vector<uint8_t>> rebuilt;
    // Set before decoding, so a failed block is neither tried again nor counted a second time by
    // Retire.
    block->done = true;
    if (rs_fec_decode(m_manager, param) != 0) {
        ++m_counts.blocksLost;
        return rebuilt;
    }
    for (size_t i = 0; i < k; ++i) {
        const uint16_t expected = static_cast<uint16_t>(block->seqA + static_cast<int>(i) * step);
        // Only packets that were missing are returned, and only if the length is plausible for RTP
        // and the rebuilt header carries the sequence number of its place.
        if (present[i] || lengths[i] < 12 || lengths[i] > kFecMaxPacket ||
            BigEndian16(data[i].data() + 2) != expected)
            continue;
        std::vector<uint8_t> packet(data[i].begin(), data[i].begin() + lengths[i]);
        // Stored like a received packet, so Missing no longer counts it as lost.
        AddData(packet.data(), packet.size());
        rebuilt.push_back(std::move(packet));
        ++m_counts.recovered;
    }
    return rebuilt;
}

}  // namespace sipstack::media
