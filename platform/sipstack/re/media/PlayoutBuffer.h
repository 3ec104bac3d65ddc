// The receive side's packets in sequence order until their playout (thread-safe).
//
// The network side puts packets (also late ones rebuilt by FEC); the playout thread takes one
// slot per frame: the next packet, a loss when a later packet is waiting, or nothing while the
// buffer is empty. Playout starts when `depth` packets are held (again after running dry), so
// a packet has `depth` frames to arrive. libre's jbuf hands the next packet it holds and skips
// the gap, which leaves no room to conceal a loss in place or wait for a rebuilt packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace sipstack::media {

struct PlayoutSlot {
    enum Kind { Packet, Lost, Empty } kind = Empty;
    uint16_t seq = 0;
    uint8_t payloadType = 0;
    std::vector<uint8_t> payload;
};

struct PlayoutCounts {
    uint64_t received = 0, late = 0, duplicate = 0, lost = 0, overflow = 0;
};

class PlayoutBuffer {
public:
    static constexpr size_t kMaxHeld = 128;

    explicit PlayoutBuffer(size_t depth = 2) : m_depth(depth) {}
    void SetDepth(size_t depth);
    // False for a packet already played, held twice, or beyond the bound.
    bool Put(uint16_t seq, uint8_t payloadType, const uint8_t* payload, size_t size);
    PlayoutSlot Take();
    PlayoutCounts Counts() const;

private:
    bool PutLocked(uint16_t seq, uint8_t payloadType, const uint8_t* payload, size_t size);

    mutable std::mutex m_mutex;
    size_t m_depth;
    bool m_started = false;  // m_next is set
    bool m_playing = false;  // playout has begun and the buffer has not run dry
    bool m_everPlayed = false;
    int64_t m_next = 0;      // extended sequence number of the next slot
    std::map<int64_t, PlayoutSlot> m_held;  // by extended sequence number
    PlayoutCounts m_counts;
};

}  // namespace sipstack::media
