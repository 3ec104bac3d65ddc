// UCSProxy: one known presence server and its heartbeat bookkeeping.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "log/Logger.h"
#include "services/UcsRecords.h"

namespace VYNFramework {

class ISendMessageCallBack;

// Threads: the manager's timer thread ticks it and sends its heartbeats, application threads
// send presence texts through it, workers mark answers; the manager's main or backup lock is held
// for each (the pending heartbeat numbers have their own lock). Times are the node's clock.
class UCSProxy {
public:
    static constexpr int kAliveTicks = 50;
    enum Tick { TICK_NOTHING = 0, TICK_HELLO = 1, TICK_GOODBYE = 2 };

    UCSProxy(const UcsRecord& record, int interval_s);

    // Expires and alive counter kAliveTicks, the interval stored, next heartbeat now + interval.
    void reset(int interval_s);
    // One tick: TICK_GOODBYE once the alive counter reaches 0, TICK_HELLO when a heartbeat is
    // due (the next one then dated), else TICK_NOTHING.
    int tick();
    // Sends `text` as a heartbeat numbered from `sequence` with `callback` for its answer;
    // INVALID_PARAM for an empty text, else the send's result (the number forgotten on failure).
    int keep_alive(const std::string& text, uint32_t sequence, ISendMessageCallBack* callback);
    // Sends a presence text (at most 1400 bytes) as a presence command; INVALID_STATE when the
    // command cannot be registered, else the send's result.
    int send(int* message_id, const char* text, int length, ISendMessageCallBack* callback,
             unsigned* transaction_id);
    // A heartbeat was answered: the alive counter back to its start.
    void responded() { m_alive = m_expires; }
    // Takes `sequence` out of the pending heartbeats; false when it was not pending.
    bool take_pending(uint32_t sequence);

    const std::string& address() const { return m_record.address; }
    const std::string& owner() const { return m_record.owner; }
    const std::string& ip() const { return m_record.ip; }
    uint16_t port() const { return m_record.port; }
    int alive() const { return m_alive; }

private:
    const UcsRecord m_record;
    int m_expires = kAliveTicks;
    int m_alive = kAliveTicks;
    int m_interval = 0;
    timeval m_next_heartbeat{};
    Logger m_log{"UCSProxy"};
    std::mutex m_pending_lock;
    std::set<uint32_t> m_pending;  // guarded by m_pending_lock
};

}  // namespace VYNFramework
