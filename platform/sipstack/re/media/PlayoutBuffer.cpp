/*
 * Sorts packets by a 64-bit extended sequence number and hands out one slot per Take. PutLocked
 * places a packet by its distance from m_next, the slot due next. Take moves m_next on by one for
 * a packet or a loss, but not when it returns an empty slot. One mutex guards all of this state.
 */
#include "platform/sipstack/re/media/PlayoutBuffer.h"

namespace sipstack::media {

void PlayoutBuffer::SetDepth(size_t depth) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_depth = depth < 1 ? 1 : depth;
}

bool PlayoutBuffer::Put(uint16_t seq, uint8_t payloadType, const uint8_t* payload, size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return PutLocked(seq, payloadType, payload, size);
}

bool PlayoutBuffer::PutLocked(uint16_t seq, uint8_t payloadType, const uint8_t* payload,
                              size_t size) {
    if (!m_started) {
        m_started = true;
        m_next = seq;
    }
    // The signed 16-bit difference survives wrap-around: with m_next at 65535, sequence number 0
    // is 1 ahead.
    const int64_t ahead = static_cast<int16_t>(static_cast<uint16_t>(seq - static_cast<uint16_t>(m_next)));
    if (ahead >= static_cast<int64_t>(kMaxHeld) || ahead < -static_cast<int64_t>(kMaxHeld)) {
        // The sender jumped: start again from this packet.
        m_held.clear();
        m_playing = false;
        m_next = seq;
        ++m_counts.overflow;
        // The distance is now 0, so this second pass cannot recurse again. The mutex is already
        // held, so Put would deadlock here.
        return PutLocked(seq, payloadType, payload, size);
    }
    if (ahead < 0 && !m_everPlayed) {
        // If 10 came first and 8 follows, m_next drops to 8 and 10 keeps its key.
        m_next += ahead;  // playout has not begun: an earlier packet moves its start
        return PutLocked(seq, payloadType, payload, size);
    }
    if (ahead < 0) {
        ++m_counts.late;
        return false;
    }
    const int64_t key = m_next + ahead;
    if (m_held.count(key)) {
        ++m_counts.duplicate;
        return false;
    }
    PlayoutSlot& slot = m_held[key];
    slot.kind = PlayoutSlot::Packet;
    slot.seq = seq;
    slot.payloadType = payloadType;
    slot.payload.assign(payload, payload + size);
    ++m_counts.received;
    return true;
}

PlayoutSlot PlayoutBuffer::Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_playing) {
        if (m_held.size() < m_depth) return PlayoutSlot();
        // The first start begins at the oldest packet; after running dry the gap counts as lost.
        if (!m_everPlayed) m_next = m_held.begin()->first;
        m_playing = true;
        m_everPlayed = true;
    }
    if (m_held.empty()) {
        // m_next stays put, so the packet due now is still accepted if it comes later.
        m_playing = false;
        return PlayoutSlot();
    }
    PlayoutSlot slot;
    auto first = m_held.begin();
    // PutLocked refuses keys below m_next, so a first key that differs belongs to a later packet
    // and this slot is missing.
    if (first->first == m_next) {
        slot = std::move(first->second);
        m_held.erase(first);
    } else {
        slot.kind = PlayoutSlot::Lost;
        slot.seq = static_cast<uint16_t>(m_next);
        ++m_counts.lost;
    }
    ++m_next;
    return slot;
}

PlayoutCounts PlayoutBuffer::Counts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

}  // namespace sipstack::media
