/*
 * Rebuilds coded video frames from RTP packets that may come late, twice or not at all. Add widens
 * the sequence number and timestamp so they can be ordered across wraparound, files the payload
 * under its timestamp, and lets Complete test whether the frame is whole. Deliver joins whole
 * frames in timestamp order, and GiveUpBefore clears older ones out of the way. Losses found on
 * the way are gathered in m_lossPending, which Add returns and clears.
 */
#include "platform/sipstack/re/media/VideoDepacketizer.h"

#include <algorithm>

namespace sipstack::media {
namespace {

constexpr size_t kMaxPendingVideoFrames = 4;

}  // namespace

int64_t VideoDepacketizer::Extend(uint16_t seq) {
    if (!m_anySeq) {
        m_anySeq = true;
        m_seqHigh = int64_t{1} << 32 | seq;  // room below for earlier packets: never negative
        return m_seqHigh;
    }
    // The signed 16-bit step picks the nearest value: if the highest ends in 65534, sequence 1
    // lies 3 above it, while 65533 lies 1 below.
    const int64_t ext =
        m_seqHigh +
        static_cast<int16_t>(static_cast<uint16_t>(seq - static_cast<uint16_t>(m_seqHigh)));
    m_seqHigh = std::max(m_seqHigh, ext);
    return ext;
}

void VideoDepacketizer::LoseFrame() {
    ++m_counts.lost;
    m_lossPending = true;
}

bool VideoDepacketizer::Contiguous(const Pending& frame) {
    // Parts are keyed by sequence number, so matching ends and a matching count prove there is no
    // gap: 10 to 13 needs 4 parts. The earlier tests keep begin() from being used on an empty map.
    return !frame.overflow && frame.first >= 0 && frame.last >= frame.first &&
           frame.parts.begin()->first == frame.first && frame.parts.rbegin()->first == frame.last &&
           static_cast<int64_t>(frame.parts.size()) == frame.last - frame.first + 1;
}

bool VideoDepacketizer::HeldElsewhere(int64_t seq, int64_t tsKey) const {
    if (seq == m_doneSeq) return true;
    for (const auto& [key, frame] : m_pending)
        if (key != tsKey && frame.parts.count(seq)) return true;
    return false;
}

void VideoDepacketizer::GiveUpBefore(int64_t timestampKey, std::vector<Frame>* out) {
    while (!m_pending.empty() && m_pending.begin()->first < timestampKey) {
        const int64_t key = m_pending.begin()->first;
        // A frame whose start is uncertain may be whole once a later frame has come.
        if (Contiguous(m_pending.begin()->second)) {
            Deliver(key, out);
            continue;
        }
        // Raising this mark makes Add ignore stragglers of the dropped frame.
        m_doneTimestamp = std::max(m_doneTimestamp, key);
        m_pending.erase(m_pending.begin());
        LoseFrame();
    }
}

void VideoDepacketizer::Complete(int64_t tsKey, std::vector<Frame>* out) {
    const Pending& frame = m_pending[tsKey];
    // Complete when the first and last packets and all between are held; a start the payload
    // cannot tell for certain needs the packet before it to be another frame's.
    if (!Contiguous(frame)) return;
    if (!m_format.StartIsCertain() && !HeldElsewhere(frame.first - 1, tsKey)) return;
    // Older frames must leave first, or output would run backwards in time.
    GiveUpBefore(tsKey, out);
    Deliver(tsKey, out);
}

void VideoDepacketizer::Deliver(int64_t tsKey, std::vector<Frame>* out) {
    Pending& frame = m_pending[tsKey];
    // A jump in sequence numbers shows a loss even if no packet of the missing frame ever came.
    if (m_doneSeq >= 0 && frame.first != m_doneSeq + 1) LoseFrame();
    m_doneSeq = frame.last;
    std::vector<const std::vector<uint8_t>*> payloads;
    payloads.reserve(frame.parts.size());
    for (const auto& part : frame.parts) payloads.push_back(&part.second);
    Frame done;
    done.timestamp = frame.timestamp;
    const bool joined = m_format.Join(payloads, kMaxVideoFrame, &done.data);
    // The payload pointers refer into this entry, so it may go only after Join.
    m_pending.erase(tsKey);
    m_doneTimestamp = std::max(m_doneTimestamp, tsKey);
    if (!joined) {
        LoseFrame();
        return;
    }
    ++m_counts.frames;
    out->push_back(std::move(done));
}

bool VideoDepacketizer::Add(uint16_t seq, bool marker, uint32_t timestamp, const uint8_t* payload,
                            size_t size, std::vector<Frame>* out) {
    bool start = false;
    // Done before the payload is inspected, so malformed packets move the sequence forward too.
    const int64_t ext = Extend(seq);
    if (!m_format.Inspect(payload, size, &start)) {
        ++m_counts.malformed;
    } else {
        // The low 32 bits stay equal to the RTP timestamp, which the signed difference relies on:
        // from 4294967000 to 2704 is a step of 3000 across the wrap.
        int64_t tsKey = int64_t{1} << 40 | timestamp;
        if (m_anyTimestamp)
            tsKey = m_timestampHigh +
                    static_cast<int32_t>(timestamp - static_cast<uint32_t>(m_timestampHigh));
        else
            m_anyTimestamp = true;
        m_timestampHigh = std::max(m_timestampHigh, tsKey);
        if (tsKey > m_doneTimestamp) {
            Pending& frame = m_pending[tsKey];
            frame.timestamp = timestamp;
            if (!frame.overflow && !frame.parts.count(ext)) {
                frame.bytes += size;
                if (frame.bytes > kMaxVideoFrame) {
                    // The emptied entry stays as a marker, so further packets of the oversized
                    // frame are not stored and it can never pass as whole.
                    frame.overflow = true;
                    frame.parts.clear();
                } else {
                    frame.parts.emplace(ext, std::vector<uint8_t>(payload, payload + size));
                    // The lowest starting packet begins the frame.
                    if (start && (frame.first < 0 || ext < frame.first)) frame.first = ext;
                    if (marker) frame.last = ext;
                }
            }
            Complete(tsKey, out);
            // The oldest key plus one covers just the oldest frame, so a fifth pending frame
            // pushes out one.
            while (m_pending.size() > kMaxPendingVideoFrames)
                GiveUpBefore(m_pending.begin()->first + 1, out);
        }
    }
    const bool lost = m_lossPending;
    m_lossPending = false;
    return lost;
}

}  // namespace sipstack::media
