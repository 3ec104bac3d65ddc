/*
 * Turns look-up answers into UCSProxy objects: add_records parses a text and add_ucs makes each
 * new server the main one or a backup. The timer task on_timeout ticks these servers, sends the
 * heartbeats that are due, notes silent servers in the bad list and replaces a lost main server
 * from the backups or by a new look-up. Heartbeat answers return through OnSendMessageResponse,
 * matched by sequence number. Whenever the main lock is free, backups exist only beside a main
 * server. A generation counter lets add_records drop answers from before forget_lookups.
 */
#include "services/UCSProxyMgr.h"

#include <cstring>

#include "ResultCode.h"
#include "comlib/ScopedLock.h"
#include "node/Client.h"
#include "services/PresenceCmd.h"
#include "services/PresenceLookup.h"
#include "transaction/TransactionMgr.h"

namespace VYNFramework {
namespace {

std::mutex g_proxy_mutex;
UCSProxyMgr* g_proxy = nullptr;  // guarded by g_proxy_mutex
// Callers hold g_proxy_mutex, because set_time_source assigns to this same object.
TimerQueue::TimeSource& proxy_time_source() {
    static TimerQueue::TimeSource source = TimeValue::now;
    return source;
}

constexpr size_t kKeySize = 32;  // NodeName

// Counts a blocking look-up inside the manager for release().
class InsideGuard {
public:
    InsideGuard(std::mutex& lock, std::condition_variable& done, int& count)
        : m_lock(lock), m_done(done), m_count(count) {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_count;
    }
    ~InsideGuard() {
        std::lock_guard<std::mutex> hold(m_lock);
        // Notifying with the lock still held keeps release() from waking up and deleting the
        // manager, and this condition variable with it, before notify_all has returned.
        if (--m_count == 0) m_done.notify_all();
    }

private:
    std::mutex& m_lock;
    std::condition_variable& m_done;
    int& m_count;
};

}  // namespace

UCSProxyMgr* UCSProxyMgr::instance() {
    std::lock_guard<std::mutex> lock(g_proxy_mutex);
    if (g_proxy == nullptr) g_proxy = new UCSProxyMgr(proxy_time_source());
    return g_proxy;
}

bool UCSProxyMgr::exists() {
    std::lock_guard<std::mutex> lock(g_proxy_mutex);
    return g_proxy != nullptr;
}

// The order matters: wake the waiting look-ups, wait until the count is zero, clear the pointer,
// then delete. g_proxy stays set during the wait, so instance() calls made meanwhile get this
// manager and do not create a second one.
void UCSProxyMgr::release() {
    UCSProxyMgr* proxy = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_proxy_mutex);
        proxy = g_proxy;
    }
    if (proxy == nullptr) return;
    proxy->terminate_get_ucs();
    {
        std::unique_lock<std::mutex> lock(proxy->m_inside_lock);
        proxy->m_inside_done.wait(lock, [proxy] { return proxy->m_inside == 0; });
    }
    {
        std::lock_guard<std::mutex> lock(g_proxy_mutex);
        g_proxy = nullptr;
    }
    delete proxy;
}

// An empty function restores TimeValue::now. The constructor takes a copy, so a manager that
// already exists keeps its old source.
void UCSProxyMgr::set_time_source(TimerQueue::TimeSource now) {
    std::lock_guard<std::mutex> lock(g_proxy_mutex);
    proxy_time_source() = now ? std::move(now) : TimerQueue::TimeSource(TimeValue::now);
}

// The integer division turns milliseconds into whole seconds: 2500 gives 2, and anything below
// 1000 gives 0. The value holds until set_heartbeat replaces it.
UCSProxyMgr::UCSProxyMgr(TimerQueue::TimeSource now)
    : VYNTimer("UCSProxyMgr", std::move(now)),
      m_heartbeat_interval(TransactionMgr::instance()->get_transaction_timeout() / 1000) {}

UCSProxyMgr::~UCSProxyMgr() = default;

std::string UCSProxyMgr::flag_key() {
    std::lock_guard<std::mutex> lock(m_text_lock);
    return m_flag_key;
}

bool UCSProxyMgr::start_thread(int wait_ms) {
    if (is_running()) return true;
    m_thread_started = true;
    return start(nullptr, wait_ms);
}

// True only while on_timeout is running on the calling thread. Between ticks m_task_thread holds a
// default id, which equals that of no running thread.
bool UCSProxyMgr::on_task_thread() const {
    return m_task_thread.load() == std::this_thread::get_id();
}

// Does nothing without an installed client or a registered application, so the code is then
// dropped, not queued.
void UCSProxyMgr::report(int code) {
    Client* client = Client::installed();
    IDHTApplication* application = client != nullptr ? client->get_application() : nullptr;
    if (application == nullptr) return;
    const char* name = result_name(code);
    m_log.debug("Will report app err:%s", name);
    bool handled = false;
    application->OnError(code, name, static_cast<int>(std::strlen(name)), nullptr, &handled);
}

// Blocks the caller while answers arrive as events on the callback. The timeout applies to each
// wait, not to the whole look-up: with 10000 ms, three answers spaced 9 s apart are all accepted.
int UCSProxyMgr::syn_get_ucs(const std::string& key, int timeout_ms, const std::string& condition,
                             bool report_switch) {
    // Declared first so that it is destroyed last: the count drops only after the last use of a
    // manager member here.
    InsideGuard inside(m_inside_lock, m_inside_done, m_inside);
    // Read before the request goes out, so a presence stop at any later moment makes add_records
    // refuse the answers.
    const uint64_t generation = m_generation.load();
    m_log.debug("syn_get_ucs(strFlag:%s,nTimeout:%d,strStrategy:%s) enter", key.c_str(), timeout_ms,
                condition.c_str());
    m_report_switch = report_switch;
    {
        std::lock_guard<std::mutex> lock(m_text_lock);
        // The full key is kept for the timer task, which repeats the look-up with it. Only the
        // name sent below is cut, to 31 characters: a 40-character key loses its last 9.
        m_flag_key = key;
    }
    auto* callback = new PresenceGetValueCallback();
    const std::string name = key.substr(0, kKeySize - 1);
    Client* client = Client::installed();
    unsigned transaction_id = 0;
    int result = client == nullptr
                     ? NULL_POINTER
                     : client->GetValue(name.c_str(), callback, &transaction_id,
                                        condition.empty() ? nullptr : condition.c_str(),
                                        static_cast<int>(condition.size()));
    const bool started = result == SUCCESS;
    bool terminated = false;
    if (started) {
        // Remembered so that the look-up made by on_timeout waits as long as this one.
        m_lookup_timeout = timeout_ms;
        bool found = false;
        for (;;) {
            PresenceGetValueEvent event;
            // A non-zero result means no event came. The loop ends, but servers added from earlier
            // answers still count towards the result.
            if (callback->wait_event(&event, timeout_ms)) {
                m_log.error("wait_ev failed");
                break;
            }
            if (event.terminate) {
                m_log.debug("Got terminate event");
                terminated = true;
                break;
            }
            if (event.status == 0 && !event.value.empty()) {
                m_log.debug("Get ucs return %zu bytes", event.value.size());
                const int code = add_records(event.value.data(),
                                             static_cast<int>(event.value.size()), "", generation);
                if (code != 0) report(code);
                found = true;
            } else if (event.status == 1) {
                m_log.debug("Get ucs session completed");
                break;
            }
        }
        if (terminated) {
            result = SHOULD_NOT_BE_HERE;
        } else {
            comLib::ScopedLock lock(m_main_lock);
            // An answer alone is not enough: if none of its records was usable and no main server
            // exists, the result is still NOT_FOUND.
            result = found && m_main ? SUCCESS : NOT_FOUND;
        }
        if (result == NOT_FOUND) m_log.error("Get ucs failed!");
    }
    if (terminated || !started) {
        delete callback;
    } else {
        auto* cancel = new PresenceCancelCallback();
        // The callback passes to the cancel callback here and is not deleted in this function, so
        // nothing below may use it.
        cancel->set_callback(callback);
        client->Cancel(transaction_id, cancel);
    }
    // A failed look-up arms the flag, so the next main server to be set, perhaps from an
    // asynchronous answer, is reported as SWITCH_UCS. Success disarms it.
    if (!terminated) m_report_switch = result != SUCCESS;
    m_log.debug("syn_get_ucs(strFlag:%s,nTimeout:%d,strStrategy:%s) return %s", key.c_str(),
                timeout_ms, condition.c_str(), result_name(result));
    return result;
}

int UCSProxyMgr::asyn_get_ucs(const std::string& key, const std::string& condition) {
    Client* client = Client::installed();
    if (client == nullptr) return NULL_POINTER;
    const std::string name = key.substr(0, kKeySize - 1);
    comLib::ScopedLock lock(m_bad_lock);  // an early answer waits until its id is known
    unsigned transaction_id = 0;
    const int result = client->GetValue(name.c_str(), this, &transaction_id,
                                        condition.empty() ? nullptr : condition.c_str(),
                                        static_cast<int>(condition.size()));
    if (result == SUCCESS) m_async_lookups.insert(transaction_id);
    return result;
}

int UCSProxyMgr::add_ucs_from_string(const char* text, int length) {
    const int code = add_records(text, length, "", m_generation.load());
    if (code != 0) report(code);
    m_log.debug("add_ucs_from_string return %s", result_name(SUCCESS));
    return SUCCESS;
}

// Each record is checked, built and added separately, so a duplicate does not stop the ones after
// it. The returned code is left to the caller to report once the locks are released.
int UCSProxyMgr::add_records(const char* text, int length, const std::string& key,
                             uint64_t generation) {
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    int report_code = 0;
    const int interval = m_heartbeat_interval;
    for (const UcsRecord& record : read_ucs_records(text, size, key, m_log)) {
        if (is_ucs_exist(record.address)) {
            m_log.error("UCService %s already exist", record.address.c_str());
            continue;
        }
        auto server = std::make_unique<UCSProxy>(record, interval);
        comLib::ScopedLock lock(m_main_lock);
        // Compared under the main lock: if the stop calls forget_lookups before clear_ucs, a
        // server is either added early enough to be cleared or refused here. Records later in the
        // text are given up too.
        if (m_generation.load() != generation) return report_code;  // the presence stopped
        // add_ucs takes the main lock again on this thread, so comLib::Mutex has to stay
        // re-entrant. It also repeats the duplicate check, because another thread may have added
        // the address since is_ucs_exist.
        if (add_ucs(record.address, server, &report_code) != SUCCESS) {
            m_log.error("Add UCService %s failed", record.address.c_str());
        } else {
            m_log.debug("Add a UCService %s", record.address.c_str());
        }
    }
    return report_code;
}

bool UCSProxyMgr::is_ucs_exist(const std::string& address) {
    m_log.debug("is_ucs_exist(%s) enter", address.c_str());
    bool found = false;
    {
        // Held while the backups are searched as well. Otherwise switch_ucs could promote a server
        // between the two checks and it would be found in neither place.
        comLib::ScopedLock main(m_main_lock);
        if (m_main && m_main->address() == address) {
            m_log.debug("Ucs %s already is main ucs", address.c_str());
            found = true;
        } else {
            comLib::ScopedLock backups(m_backup_lock);
            if (m_backups.count(address) != 0) {
                m_log.debug("Ucs %s already is backup ucs", address.c_str());
                found = true;
            }
        }
    }
    m_log.debug("is_ucs_exist(%s) return %s", address.c_str(), found ? "true" : "false");
    return found;
}

// The server comes by reference so that it is moved from only on success; on an error the caller's
// pointer still owns it.
int UCSProxyMgr::add_ucs(const std::string& address, std::unique_ptr<UCSProxy>& server,
                         int* report) {
    if (!server) return INVALID_PARAM;
    comLib::ScopedLock main(m_main_lock);
    if (m_main) {
        comLib::ScopedLock backups(m_backup_lock);
        if (m_main->address() == address || m_backups.count(address) != 0) return ALREADY_EXIST;
        m_log.debug("Add backup ucs %s", address.c_str());
        m_backups.emplace(address, std::move(server));
        return SUCCESS;
    }
    m_log.debug("Set main ucs %s", address.c_str());
    // No duplicate check is needed here, since without a main server there are no backups.
    m_main = std::move(server);
    // exchange clears the flag in the same step, so one armed flag yields at most one SWITCH_UCS.
    if (m_report_switch.exchange(false) && report != nullptr) *report = SWITCH_UCS;
    return SUCCESS;
}

// The old main server is destroyed even when no backup can replace it, so callers must finish with
// it first.
int UCSProxyMgr::switch_ucs() {
    m_log.debug("Switching UCS");
    int result = SUCCESS;
    {
        comLib::ScopedLock main(m_main_lock);
        m_main.reset();
        comLib::ScopedLock backups(m_backup_lock);
        if (m_backups.empty()) {
            result = RESOURCE_NOT_EXIST;
        } else {
            // The map orders backups by address text, so "tcp:..." is chosen before "udp:..."
            // whatever their age.
            auto first = m_backups.begin();
            m_main = std::move(first->second);
            m_backups.erase(first);
            m_log.debug("Main ucs switch to %s", m_main->address().c_str());
        }
    }
    m_log.debug("Switch return %s", result_name(result));
    return result;
}

int UCSProxyMgr::store_bad_ucs(const UCSProxy* server) {
    m_log.debug("UCSProxyMgr::store_bad_ucs() enter");
    int result = SUCCESS;
    if (server == nullptr) {
        result = NULL_POINTER;
    } else {
        comLib::ScopedLock lock(m_bad_lock);
        if (m_bad.count(server->address()) != 0) {
            result = ALREADY_EXIST;
        } else {
            // With five servers remembered, a sixth pushes out the one with the smallest address
            // text, which need not be the oldest.
            if (m_bad.size() >= kMaxBad) m_bad.erase(m_bad.begin());
            // Copies the texts, so the entry outlives the server, which the tick functions destroy
            // soon afterwards.
            m_bad.emplace(server->address(),
                          BAD_UCS{server->owner(), server->address(), kBadTicks});
            m_log.debug("Stored bad ucs name:%s owner:%s", server->address().c_str(),
                        server->owner().c_str());
        }
    }
    m_log.debug("UCSProxyMgr::store_bad_ucs() return %s", result_name(result));
    return result;
}

// With a bad server remembered and the key "UCService", the condition is {"key":"UCService"}. On
// NO_DATA it is left untouched, so a caller must pass in an empty string to get a look-up without
// a condition.
int UCSProxyMgr::make_strategy(std::string* condition) {
    const std::string key = flag_key();
    comLib::ScopedLock lock(m_bad_lock);
    if (m_bad.empty()) return NO_DATA;
    if (condition != nullptr) *condition = "{\"key\":\"" + key + "\"}";
    return SUCCESS;
}

int UCSProxyMgr::send(int* message_id, const char* text, int length, ISendMessageCallBack* callback,
                      unsigned* transaction_id) {
    if (text == nullptr || length <= 0) return NULL_POINTER;
    if (length > PresenceCmd::kMaxLength) {
        m_log.error("Presence text of %d bytes refused: more than %d", length,
                    PresenceCmd::kMaxLength);
        return INVALID_PARAM;
    }
    // Held during the send so that the timer task cannot switch servers and destroy this one
    // meanwhile.
    comLib::ScopedLock main(m_main_lock);
    if (!m_main) return INVALID_STATE;
    return m_main->send(message_id, text, length, callback, transaction_id);
}

int UCSProxyMgr::set_heartbeat(const char* text, int length, int interval_s) {
    Client* client = Client::installed();
    if (client == nullptr || client->get_state() != PCONNECTED) {
        m_log.error("Invalid state %s", node_state_name(client ? client->get_state() : INITIAL));
        return INVALID_STATE;
    }
    const std::string heartbeat =
        text != nullptr && length > 0 ? std::string(text, static_cast<size_t>(length)) : "";
    {
        std::lock_guard<std::mutex> lock(m_text_lock);
        m_heartbeat_text = heartbeat;
    }
    // Servers added later start with this interval too, because add_records reads it for each new
    // UCSProxy.
    m_heartbeat_interval = interval_s;
    m_log.debug("Heartbeat interval set to %ds", interval_s);
    comLib::ScopedLock main(m_main_lock);
    if (m_main) {
        m_main->reset(interval_s);
        // Each server gets its own sequence number, by which OnSendMessageResponse finds the
        // server that an answer belongs to.
        m_main->keep_alive(heartbeat, m_heartbeat_seq.next(), this);
    }
    comLib::ScopedLock backups(m_backup_lock);
    for (auto& [address, server] : m_backups) {
        server->reset(interval_s);
        server->keep_alive(heartbeat, m_heartbeat_seq.next(), this);
    }
    return SUCCESS;
}

void UCSProxyMgr::clear_ucs() {
    {
        comLib::ScopedLock main(m_main_lock);
        m_main.reset();
        comLib::ScopedLock backups(m_backup_lock);
        m_backups.clear();
    }
    m_log.debug("Clear ucs");
}

// Two guards are needed: the new generation stops answers already being read, and clearing the ids
// makes OnGetValueResponse ignore those still to come.
void UCSProxyMgr::forget_lookups() {
    ++m_generation;
    comLib::ScopedLock lock(m_bad_lock);
    m_async_lookups.clear();
}

// The set holds plain pointers, so a callback must be erased before it is destroyed, or
// terminate_get_ucs would call into freed memory.
int UCSProxyMgr::add_get_ucs(PresenceGetValueCallback* callback) {
    if (callback == nullptr) return NULL_POINTER;
    comLib::ScopedLock lock(m_bad_lock);
    if (!m_get_ucs.insert(callback).second) return ALREADY_EXIST;
    m_log.debug("Add a get ucs operation %p", static_cast<void*>(callback));
    return SUCCESS;
}

int UCSProxyMgr::erase_get_ucs(PresenceGetValueCallback* callback) {
    if (callback == nullptr) return NULL_POINTER;
    comLib::ScopedLock lock(m_bad_lock);
    if (m_get_ucs.erase(callback) == 0) return NOT_FOUND;
    m_log.debug("Erase a get ucs operation %p", static_cast<void*>(callback));
    return SUCCESS;
}

int UCSProxyMgr::terminate_get_ucs() {
    comLib::ScopedLock lock(m_bad_lock);
    if (m_get_ucs.empty()) return NO_DATA;
    // The lock is kept during the calls, so erase_get_ucs has to wait and no callback can leave
    // the set halfway. Entries stay in the set afterwards.
    for (PresenceGetValueCallback* callback : m_get_ucs) {
        m_log.debug("Terminate a get ucs operation %p", static_cast<void*>(callback));
        callback->terminate();
    }
    return SUCCESS;
}

// Returns true once per lost main server: switch_ucs has emptied m_main by then, so later ticks
// leave at the null check and further attempts come from tick_backups.
bool UCSProxyMgr::tick_main(int* report_code) {
    comLib::ScopedLock main(m_main_lock);
    if (!m_main) return false;
    const int tick = m_main->tick();
    if (tick == UCSProxy::TICK_HELLO) {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(m_text_lock);
            text = m_heartbeat_text;
        }
        m_main->keep_alive(text, m_heartbeat_seq.next(), this);
        return false;
    }
    if (tick != UCSProxy::TICK_GOODBYE) return false;
    // Must come before switch_ucs, which destroys this server. It takes the bad-server lock inside
    // the main lock, so code holding the bad-server lock must not ask for the main lock.
    store_bad_ucs(m_main.get());
    m_log.warn("Main ucs:%s didn't response,will switch.", m_main->address().c_str());
    if (switch_ucs() == SUCCESS) {
        m_log.debug("UCS switch success");
        *report_code = SWITCH_UCS;
        return false;
    }
    m_log.debug("UCS switch failed,will get from SN more");
    return true;
}

void UCSProxyMgr::tick_backups(const TimeValue&) {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_text_lock);
        text = m_heartbeat_text;
    }
    bool look_up = false;
    {
        comLib::ScopedLock backups(m_backup_lock);
        if (m_backups.empty()) {
            // Without a backup, a look-up falls on the 40th, 80th and 120th tick in a row. One
            // tick with a backup restarts the count.
            look_up = ++m_ticks_without_backup % kLookupEveryTicks == 0;
        } else {
            m_ticks_without_backup = 0;
            std::vector<std::string> given_up;
            for (auto& [address, server] : m_backups) {
                const int tick = server->tick();
                if (tick == UCSProxy::TICK_HELLO) {
                    server->keep_alive(text, m_heartbeat_seq.next(), this);
                } else if (tick == UCSProxy::TICK_GOODBYE) {
                    store_bad_ucs(server.get());
                    m_log.warn("Backup ucs:%s didn't response,will remove.", address.c_str());
                    // Only noted here, since erasing from the map inside the range-for would
                    // invalidate its iterator.
                    given_up.push_back(address);
                }
            }
            for (const std::string& address : given_up) {
                m_log.debug("Backup ucs %s removed", address.c_str());
                m_backups.erase(address);
            }
        }
    }
    // Runs after the backup lock is released, because handling an answer takes the main lock first
    // and then the backup lock.
    if (look_up) {
        std::string condition;
        make_strategy(&condition);
        asyn_get_ucs(flag_key(), condition);
    }
}

void UCSProxyMgr::tick_bad() {
    comLib::ScopedLock lock(m_bad_lock);
    for (auto it = m_bad.begin(); it != m_bad.end();) {
        // An entry stored during a tick is counted down in that same tick, from 60 to 59, and is
        // erased 59 ticks later. Its server may still be found again before that.
        if (--it->second.ticks <= 0) {
            m_log.debug("Erase bad ucs name:%s,owner:%s", it->second.name.c_str(),
                        it->second.owner.c_str());
            it = m_bad.erase(it);
        } else {
            ++it;
        }
    }
}

int UCSProxyMgr::on_timeout(const TimeValue& now, void*) {
    m_task_thread = std::this_thread::get_id();
    int report_code = 0;
    const bool look_again = tick_main(&report_code);
    if (report_code != 0) report(report_code);
    if (look_again) {
        clear_ucs();
        std::string condition;
        make_strategy(&condition);
        // Blocks the timer thread, so no heartbeats go out until it returns. No manager lock is
        // held, which lets answers and application calls proceed.
        if (syn_get_ucs(flag_key(), m_lookup_timeout, condition, m_report_switch) != SUCCESS) {
            m_log.error("Fail to get new ucs");
            report(NO_UCS);
        }
    }
    tick_backups(now);
    tick_bad();
    m_task_thread = std::thread::id();
    return 0;
}

int UCSProxyMgr::OnGetValueResponse(const char* key, const char* value, int length, int status,
                                    NodeName*, unsigned transaction_id, bool*) {
    uint64_t generation = 0;
    {
        comLib::ScopedLock lock(m_bad_lock);
        if (m_async_lookups.count(transaction_id) == 0) return 0;  // a stopped presence's
        // Status 1 ends the look-up, so its id is retired. Other statuses keep it, as more answers
        // may follow under the same id.
        if (status == 1) m_async_lookups.erase(transaction_id);
        generation = m_generation.load();
    }
    if (status == 1) {
        m_log.debug("Get ucs end");
        return 0;
    }
    // strnlen bounds the read to 32 bytes in case the key fills its buffer without a terminator.
    const std::string name = key != nullptr ? std::string(key, strnlen(key, kKeySize)) : "";
    const int code = add_records(value, length, name.empty() ? flag_key() : name, generation);
    if (code != 0) report(code);
    return 0;
}

int UCSProxyMgr::OnSendMessageResponse(NodeName*, PeerAddress* peer, int success, unsigned,
                                       int* message_id, const char*, int, bool last, bool*) {
    if (message_id == nullptr) return 0;
    const auto sequence = static_cast<uint32_t>(*message_id);
    const bool answered = peer != nullptr && success != 0 && last;
    comLib::ScopedLock main(m_main_lock);
    // take_pending asks the server itself, so a heartbeat sent while it was a backup still matches
    // after its promotion. A failed answer is only logged here; giving a server up is left to
    // tick().
    if (m_main && m_main->take_pending(sequence)) {
        if (answered) {
            m_main->responded();
            m_log.debug("Main ucs %s heartbeat responded", m_main->address().c_str());
        } else {
            m_log.error("Main ucs %s heartbeat timeout", m_main->address().c_str());
        }
        return 0;
    }
    comLib::ScopedLock backups(m_backup_lock);
    for (auto& [address, server] : m_backups) {
        if (!server->take_pending(sequence)) continue;
        if (answered) {
            server->responded();
            m_log.debug("Backup ucs %s heartbeat responded", address.c_str());
        } else {
            m_log.error("Backup ucs %s heartbeat timeout", address.c_str());
        }
        break;
    }
    return 0;
}

std::string UCSProxyMgr::main_address() {
    comLib::ScopedLock main(m_main_lock);
    return m_main ? m_main->address() : "";
}

std::vector<std::string> UCSProxyMgr::backup_addresses() {
    comLib::ScopedLock backups(m_backup_lock);
    std::vector<std::string> out;
    for (const auto& entry : m_backups) out.push_back(entry.first);
    return out;
}

std::vector<std::string> UCSProxyMgr::bad_addresses() {
    comLib::ScopedLock lock(m_bad_lock);
    std::vector<std::string> out;
    for (const auto& entry : m_bad) out.push_back(entry.first);
    return out;
}

}  // namespace VYNFramework
