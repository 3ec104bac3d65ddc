/*
 * Moves the answers of a presence look-up from the overlay's workers to the thread that waits for
 * them. Each answer becomes an event in a queue, and a terminate event travels the same way. The
 * cancel callback frees the look-up callback, whose destructor takes it off the proxy manager's
 * list.
 */
#include "services/PresenceLookup.h"

#include <cstring>

#include "services/UCSProxyMgr.h"

namespace VYNFramework {

PresenceGetValueCallback::PresenceGetValueCallback() {
    m_log.debug("PresenceGetValueCallback created");
    if (UCSProxyMgr::exists()) UCSProxyMgr::instance()->add_get_ucs(this);
}

PresenceGetValueCallback::~PresenceGetValueCallback() {
    if (UCSProxyMgr::exists()) UCSProxyMgr::instance()->erase_get_ucs(this);
    m_log.debug("PresenceGetValueCallback deleted");
}

// Copies everything into the event, so the waiting thread needs none of the overlay's pointers.
// The flag behind proceed is read here, not changed.
int PresenceGetValueCallback::OnGetValueResponse(const char* key, const char* value, int length,
                                                 int status, NodeName* owner,
                                                 unsigned transaction_id, bool* proceed) {
    PresenceGetValueEvent event;
    if (key != nullptr) event.key.assign(key, strnlen(key, sizeof(NodeName::name)));
    if (value != nullptr && length > 0) {
        // Only the copy is capped: for 6000 bytes the event holds 5600 but its length still says
        // 6000.
        const size_t kept = static_cast<size_t>(length) < PresenceGetValueEvent::kMaxValue
                                ? static_cast<size_t>(length)
                                : PresenceGetValueEvent::kMaxValue;
        event.value.assign(value, kept);
    }
    event.length = length;
    event.status = status;
    if (owner != nullptr) event.owner.assign(owner->name, strnlen(owner->name, sizeof owner->name));
    event.transaction_id = transaction_id;
    event.proceed = proceed != nullptr && *proceed;
    m_events.push(event);
    return 0;
}

bool PresenceGetValueCallback::wait_event(PresenceGetValueEvent* event, int timeout_ms) {
    // pop's result is turned round: true here means nothing came in time.
    return !m_events.pop(*event, timeout_ms);
}

void PresenceGetValueCallback::terminate() {
    PresenceGetValueEvent event;
    event.terminate = true;
    m_events.push(event);
}

PresenceCancelCallback::PresenceCancelCallback() {
    m_log.debug("PresenceCancelCallback created");
}

PresenceCancelCallback::~PresenceCancelCallback() {
    m_log.debug("PresenceCancelCallback deleted");
}

// The object must come from new, as it deletes itself; nothing after that may use a member.
int PresenceCancelCallback::OnCancel(unsigned, int) {
    delete m_callback;
    m_callback = nullptr;
    delete this;
    return 0;
}

}  // namespace VYNFramework
