// The callbacks of a blocking presence-server look-up: PresenceGetValueCallback queues the
// look-up's answers for the waiting thread, PresenceCancelCallback releases it once the overlay
// has cancelled the look-up.
#pragma once

#include <cstdint>
#include <string>

#include "comlib/SafeQueue.h"
#include "log/Logger.h"
#include "node/AppCallbacks.h"

namespace VYNFramework {

// One answer of a value look-up, by value.
struct PresenceGetValueEvent {
    static constexpr size_t kMaxValue = 5600;
    std::string key;
    std::string value;  // at most kMaxValue bytes, by length
    int length = 0;     // the length the overlay passed
    int status = 1;     // 0 an answer, 1 the end
    std::string owner;
    unsigned transaction_id = 0;
    bool proceed = false;
    bool terminate = false;  // the wake-up of a look-up ended by the framework stop
};

// Registers itself with the proxy manager while it exists (so a framework stop can wake the
// wait) and unregisters when deleted. Answers arrive on workers; the look-up thread waits.
class PresenceGetValueCallback : public IGetValueCallBack {
public:
    static constexpr uint32_t kCapacity = 16384;

    PresenceGetValueCallback();
    ~PresenceGetValueCallback() override;
    PresenceGetValueCallback(const PresenceGetValueCallback&) = delete;
    PresenceGetValueCallback& operator=(const PresenceGetValueCallback&) = delete;

    int OnGetValueResponse(const char* key, const char* value, int length, int status,
                           NodeName* owner, unsigned transaction_id, bool* proceed) override;
    // True when no event came within timeout_ms; else the oldest is taken into *event.
    bool wait_event(PresenceGetValueEvent* event, int timeout_ms);
    // Queues the terminate event.
    void terminate();

private:
    Logger m_log{"PresenceGetValueCallback"};
    comLib::SafeQueue<PresenceGetValueEvent> m_events{kCapacity};
};

// Deletes the held look-up callback, then itself, when the cancel is done (on a worker).
class PresenceCancelCallback : public ICancelCallback {
public:
    PresenceCancelCallback();
    ~PresenceCancelCallback() override;
    void set_callback(PresenceGetValueCallback* callback) { m_callback = callback; }
    int OnCancel(unsigned transaction_id, int result) override;

private:
    Logger m_log{"PresenceCancelCallback"};
    PresenceGetValueCallback* m_callback = nullptr;  // owned until the cancel is done
};

}  // namespace VYNFramework
