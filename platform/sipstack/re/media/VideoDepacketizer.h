// Rebuilds coded frames from a codec's RTP payloads in any order within a few frames: a frame is
// complete when a payload that starts it, its marked last payload and every sequence number
// between them have come, and its payloads join into a frame; where a payload cannot tell a
// frame's first packet for certain (H.264), the packet before it must also be another frame's
// (or a later frame must have completed). A gap in sequence numbers before a frame means a frame
// was lost whole. A frame over 1 MiB, one whose fragments do not join, or one
// older than a completed frame while still incomplete, is lost; the receiver then skips delta
// frames until a key frame and asks for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/sipstack/re/media/VideoCodec.h"

namespace sipstack::media {

constexpr size_t kMaxVideoPayload = 1200;
constexpr size_t kMaxVideoFrame = 1u << 20;

struct VideoDepacketizerCounts {
    uint64_t frames = 0;     // complete frames handed on
    uint64_t lost = 0;       // frames given up (missing packets, over the size bound, not joined)
    uint64_t malformed = 0;  // payloads whose header does not parse
};

class VideoDepacketizer {
public:
    struct Frame {
        uint32_t timestamp = 0;
        std::vector<uint8_t> data;
    };

    // `format` outlives the depacketizer.
    explicit VideoDepacketizer(const VideoPayloadFormat& format) : m_format(format) {}

    // Adds one RTP payload; complete frames, in order, go to `out`. Returns true when a frame
    // was lost since the last call that returned true (the receiver then asks for a key frame).
    bool Add(uint16_t seq, bool marker, uint32_t timestamp, const uint8_t* payload, size_t size,
             std::vector<Frame>* out);
    const VideoDepacketizerCounts& Counts() const { return m_counts; }

private:
    struct Pending {
        std::map<int64_t, std::vector<uint8_t>>
            parts;                      // whole payloads by extended sequence number
        int64_t first = -1, last = -1;  // start and marked packets; -1 unseen
        size_t bytes = 0;
        bool overflow = false;
        uint32_t timestamp = 0;
    };
    static bool Contiguous(const Pending& frame);
    // Whether packet `seq` belongs to a frame other than `tsKey` (held or completed last).
    bool HeldElsewhere(int64_t seq, int64_t tsKey) const;
    int64_t Extend(uint16_t seq);
    // Frames before `timestampKey`: handed on when contiguous, else lost.
    void GiveUpBefore(int64_t timestampKey, std::vector<Frame>* out);
    void LoseFrame();
    // Hands on the frame at `tsKey` when it is complete.
    void Complete(int64_t tsKey, std::vector<Frame>* out);
    void Deliver(int64_t tsKey, std::vector<Frame>* out);

    const VideoPayloadFormat& m_format;
    std::map<int64_t, Pending> m_pending;  // by extended timestamp
    bool m_anySeq = false, m_anyTimestamp = false;
    int64_t m_seqHigh = 0, m_timestampHigh = 0;
    int64_t m_doneTimestamp = -1;  // last completed or given-up frame
    int64_t m_doneSeq = -1;        // last packet of the last completed frame
    bool m_lossPending = false;
    VideoDepacketizerCounts m_counts;
};

}  // namespace sipstack::media
