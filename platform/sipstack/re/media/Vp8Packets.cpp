#include "platform/sipstack/re/media/Vp8Packets.h"

#include <algorithm>

namespace sipstack::media {
namespace {

constexpr size_t kMaxPendingFrames = 4;

// Parses the payload descriptor; the offset of the VP8 data, or 0 when malformed.
size_t Vp8DescriptorSize(const uint8_t* p, size_t size, bool* start) {
    if (size < 1) return 0;
    size_t at = 1;
    *start = (p[0] & 0x10) && (p[0] & 0x07) == 0;
    if (p[0] & 0x80) {  // X: an extension byte follows
        if (size < 2) return 0;
        const uint8_t ext = p[1];
        at = 2;
        if (ext & 0x80) {  // I: picture id, 7 or 15 bits
            if (size < at + 1) return 0;
            at += (p[at] & 0x80) ? 2 : 1;
        }
        if (ext & 0x40) ++at;           // L: TL0PICIDX
        if (ext & 0x30) ++at;           // T or K: TID/KEYIDX
    }
    return at < size ? at : 0;
}

}  // namespace

std::vector<std::vector<uint8_t>> PacketizeVp8(const uint8_t* frame, size_t size, size_t maxPayload) {
    std::vector<std::vector<uint8_t>> out;
    if (size == 0 || maxPayload < 2) return out;
    const size_t chunk = maxPayload - 1;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t take = std::min(chunk, size - at);
        std::vector<uint8_t> payload;
        payload.reserve(take + 1);
        payload.push_back(at == 0 ? 0x10 : 0x00);
        payload.insert(payload.end(), frame + at, frame + at + take);
        out.push_back(std::move(payload));
    }
    return out;
}

int64_t Vp8Depacketizer::Extend(uint16_t seq) {
    if (!m_anySeq) {
        m_anySeq = true;
        m_seqHigh = int64_t{1} << 32 | seq;  // room below for earlier packets: never negative
        return m_seqHigh;
    }
    const int64_t ext = m_seqHigh + static_cast<int16_t>(static_cast<uint16_t>(seq - static_cast<uint16_t>(m_seqHigh)));
    m_seqHigh = std::max(m_seqHigh, ext);
    return ext;
}

void Vp8Depacketizer::GiveUpBefore(int64_t timestampKey) {
    while (!m_pending.empty() && m_pending.begin()->first < timestampKey) {
        m_doneTimestamp = std::max(m_doneTimestamp, m_pending.begin()->first);
        m_pending.erase(m_pending.begin());
        ++m_counts.lost;
        m_lossPending = true;
    }
}

bool Vp8Depacketizer::Add(uint16_t seq, bool marker, uint32_t timestamp, const uint8_t* payload,
                          size_t size, std::vector<Frame>* out) {
    bool start = false;
    const size_t offset = Vp8DescriptorSize(payload, size, &start);
    const int64_t ext = Extend(seq);
    if (offset == 0) {
        ++m_counts.malformed;
    } else {
        int64_t tsKey = int64_t{1} << 40 | timestamp;
        if (m_anyTimestamp)
            tsKey = m_timestampHigh + static_cast<int32_t>(timestamp - static_cast<uint32_t>(m_timestampHigh));
        else
            m_anyTimestamp = true;
        m_timestampHigh = std::max(m_timestampHigh, tsKey);
        if (tsKey > m_doneTimestamp) {
            Pending& frame = m_pending[tsKey];
            if (!frame.overflow && !frame.parts.count(ext)) {
                frame.bytes += size - offset;
                if (frame.bytes > kMaxVideoFrame) {
                    frame.overflow = true;
                    frame.parts.clear();
                } else {
                    frame.parts.emplace(ext, std::vector<uint8_t>(payload + offset, payload + size));
                    if (start) frame.first = ext;
                    if (marker) frame.last = ext;
                }
            }
            // Complete when the first and last packets and all between are held.
            if (!frame.overflow && frame.first >= 0 && frame.last >= frame.first &&
                frame.parts.begin()->first == frame.first && frame.parts.rbegin()->first == frame.last &&
                static_cast<int64_t>(frame.parts.size()) == frame.last - frame.first + 1) {
                GiveUpBefore(tsKey);
                if (m_doneSeq >= 0 && frame.first != m_doneSeq + 1) {
                    ++m_counts.lost;
                    m_lossPending = true;
                }
                m_doneSeq = frame.last;
                Frame done;
                done.timestamp = timestamp;
                done.data.reserve(frame.bytes);
                for (auto& part : frame.parts) done.data.insert(done.data.end(), part.second.begin(), part.second.end());
                m_pending.erase(tsKey);
                m_doneTimestamp = tsKey;
                ++m_counts.frames;
                out->push_back(std::move(done));
            }
            while (m_pending.size() > kMaxPendingFrames) GiveUpBefore(m_pending.begin()->first + 1);
        }
    }
    const bool lost = m_lossPending;
    m_lossPending = false;
    return lost;
}

}  // namespace sipstack::media
