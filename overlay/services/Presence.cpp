/*
 * Starts and stops the search for presence servers and passes heartbeats and texts on to the proxy
 * manager. A start records the key, does one blocking look-up and then leaves a repeating timer to
 * go on; a stop undoes this in reverse. The mutex covers the recorded key and the timer id, but
 * not the look-up, the sends or the wait for the thread to end.
 */
#include "services/Presence.h"

#include <mutex>

#include "ResultCode.h"
#include "node/Client.h"
#include "services/UCSProxyMgr.h"

namespace VYNFramework {
namespace {

constexpr const char* kDefaultPresenceKey = "UCService";
constexpr int kStartWaitMs = 10000;
constexpr int kStopWaitMs = 5000;

std::mutex g_presence_mutex;  // serialises the timer's start and stop
std::string g_presence_key;   // guarded by g_presence_mutex

}  // namespace

// A null key or a length of 0 or less selects the default key. The key is recorded before the
// look-up, so presence_is_ucs_key already matches it while the look-up waits, and still does if it
// fails.
int presence_init(const char* key, int length, int timeout_ms) {
    const std::string flag = key != nullptr && length > 0
                                 ? std::string(key, static_cast<size_t>(length))
                                 : kDefaultPresenceKey;
    {
        std::lock_guard<std::mutex> lock(g_presence_mutex);
        g_presence_key = flag;
    }
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    const int result = manager->syn_get_ucs(flag, timeout_ms, "", false);
    if (result == SHOULD_NOT_BE_HERE) return result;  // the framework stops: leave the manager
    Client* client = Client::installed();
    // Without an initialised client no timer is started; the caller still gets the look-up's
    // result.
    if (client == nullptr || client->get_init_state() != IS_INITIALIZED) return result;
    std::lock_guard<std::mutex> lock(g_presence_mutex);
    manager->start_thread(kStartWaitMs);
    // An id above 0 means a timer is already running, so a second start adds no other.
    if (manager->get_timer_id() <= 0) {
        manager->set_timer_id(manager->schedule(manager, UCSProxyMgr::kTickMs, nullptr, true));
    }
    return result;
}

int presence_uninit() {
    if (!UCSProxyMgr::exists()) return SUCCESS;
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    manager->forget_lookups();
    {
        std::lock_guard<std::mutex> lock(g_presence_mutex);
        const int32_t id = manager->get_timer_id();
        if (id > 0) manager->cancel(id, nullptr);
        // Back to -1, so that the next presence_init schedules a timer again.
        manager->set_timer_id(-1);
    }
    // From its own task the thread stays (idle); the framework stop ends it.
    if (manager->is_running() && !manager->on_task_thread()) manager->stop(kStopWaitMs);
    // Comes after the look-ups are forgotten and the timer cancelled, as either could otherwise
    // fill in a server again.
    manager->clear_ucs();
    return SUCCESS;
}

int presence_set_heartbeat(const char* text, int length, int interval_s) {
    return UCSProxyMgr::instance()->set_heartbeat(text, length, interval_s);
}

bool presence_is_ucs_key(const char* key, int length) {
    if (key == nullptr || length <= 0) return false;
    std::lock_guard<std::mutex> lock(g_presence_mutex);
    return g_presence_key == std::string(key, static_cast<size_t>(length));
}

int presence_send_msg(int* message_id, const char* text, int length, ISendMessageCallBack* callback,
                      bool, unsigned* transaction_id) {
    return UCSProxyMgr::instance()->send(message_id, text, length, callback, transaction_id);
}

}  // namespace VYNFramework
