// VP8 over RTP (RFC 7741): the packetizer splits a coded frame into payloads of at most 1200
// bytes, each with a one-byte payload descriptor (S on the first); the RTP marker goes on the
// last. The depacketizer rebuilds frames from payloads in any order within a few frames: a frame
// is complete when its first packet (S, partition 0), its marked last packet and every sequence
// number between them have come; a gap in sequence numbers before it means a frame was lost
// whole. A frame over 1 MiB, or older than a completed one while still
// incomplete, is lost; the receiver then skips delta frames until a key frame and asks for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace sipstack::media {

constexpr size_t kMaxVideoPayload = 1200;
constexpr size_t kMaxVideoFrame = 1u << 20;

std::vector<std::vector<uint8_t>> PacketizeVp8(const uint8_t* frame, size_t size,
                                              size_t maxPayload = kMaxVideoPayload);

struct Vp8DepacketizerCounts {
    uint64_t frames = 0;      // complete frames handed on
    uint64_t lost = 0;        // frames given up (missing packets or over the size bound)
    uint64_t malformed = 0;   // payloads whose descriptor does not parse
};

class Vp8Depacketizer {
public:
    struct Frame {
        uint32_t timestamp = 0;
        std::vector<uint8_t> data;
    };

    // Adds one RTP payload; complete frames, in order, go to `out`. Returns true when a frame
    // was lost since the last call that returned true (the receiver then asks for a key frame).
    bool Add(uint16_t seq, bool marker, uint32_t timestamp, const uint8_t* payload, size_t size,
             std::vector<Frame>* out);
    const Vp8DepacketizerCounts& Counts() const { return m_counts; }

private:
    struct Pending {
        std::map<int64_t, std::vector<uint8_t>> parts;  // by extended sequence number
        int64_t first = -1, last = -1;                   // start and marked packets; -1 unseen
        size_t bytes = 0;
        bool overflow = false;
    };
    int64_t Extend(uint16_t seq);
    void GiveUpBefore(int64_t timestampKey);

    std::map<int64_t, Pending> m_pending;  // by extended timestamp
    bool m_anySeq = false, m_anyTimestamp = false;
    int64_t m_seqHigh = 0, m_timestampHigh = 0;
    int64_t m_doneTimestamp = -1;  // last completed or given-up frame
    int64_t m_doneSeq = -1;        // last packet of the last completed frame
    bool m_lossPending = false;
    Vp8DepacketizerCounts m_counts;
};

}  // namespace sipstack::media
