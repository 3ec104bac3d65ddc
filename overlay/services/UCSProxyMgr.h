// UCSProxyMgr: the presence-server proxy manager. Finds the presence servers under the flag key
// in the value store, keeps one as the main server and the others as backups, carries every
// presence text to the main server, heartbeats each server, switches to a backup when the main
// server falls silent, looks again when none is left, remembers silent servers for a while, and
// tells the application SWITCH_UCS or NO_UCS.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comlib/Mutex.h"
#include "log/Logger.h"
#include "node/AppCallbacks.h"
#include "services/PresenceSequence.h"
#include "services/UCSProxy.h"
#include "timer/TimerQueue.h"
#include "timer/VYNTimer.h"
#include "timer/VYNTimerTask.h"

namespace VYNFramework {

class PresenceGetValueCallback;

// Threads: the task (on_timeout) runs on the manager's timer thread (or a test), with its
// heartbeats and the blocking look-up after a failed switch; look-up and heartbeat answers on
// workers; send, set_heartbeat and the start's blocking look-up on application threads. Locks:
// the main lock, then the backup lock (never the reverse); the bad-server lock alone (it also
// guards the pending look-ups and the asynchronous look-up ids). OnError runs with none held.
//
// Ownership: the manager owns its server records. Pending blocking look-ups own their callbacks;
// release() wakes them (terminate_get_ucs) and waits until none is inside the manager before it
// deletes the manager.
class UCSProxyMgr : public VYNTimer,
                    public VYNTimerTask,
                    public IGetValueCallBack,
                    public ISendMessageCallBack {
public:
    static constexpr int32_t kTickMs = 1000;
    static constexpr size_t kMaxBad = 5;
    static constexpr int kBadTicks = 60;
    static constexpr int kLookupEveryTicks = 40;  // ticks between look-ups without a backup

    struct BAD_UCS {
        std::string owner;
        std::string name;  // the address text
        int ticks = kBadTicks;
    };

    // The manager, made on first use; its wheel reads the time source set by set_time_source
    // (monotonic by default; tests set their own and call on_timeout).
    static UCSProxyMgr* instance();
    static bool exists();
    // Wakes the pending blocking look-ups, waits until none is inside and deletes the manager
    // (its thread stopped first by the framework stop).
    static void release();
    static void set_time_source(TimerQueue::TimeSource now);

    ~UCSProxyMgr() override;

    // Looks the flag key up with `condition` and waits up to timeout_ms per answer. SUCCESS when
    // servers came and a main server is known; NOT_FOUND; SHOULD_NOT_BE_HERE when the framework
    // stop ended the wait; or the look-up's failure.
    int syn_get_ucs(const std::string& key, int timeout_ms, const std::string& condition,
                    bool report_switch);
    // The same look-up answered to this manager; the look-up's result.
    int asyn_get_ucs(const std::string& key, const std::string& condition);
    // Adds the servers of one answer text; 0.
    int add_ucs_from_string(const char* text, int length);
    bool is_ucs_exist(const std::string& address);
    // SUCCESS (main or backup), INVALID_PARAM without a server (not taken), ALREADY_EXIST (not
    // taken: the caller keeps it). *report becomes SWITCH_UCS when a lost server is replaced.
    int add_ucs(const std::string& address, std::unique_ptr<UCSProxy>& server, int* report);
    // The smallest backup becomes the main server; RESOURCE_NOT_EXIST when none is left.
    int switch_ucs();
    int store_bad_ucs(const UCSProxy* server);
    // {"key":"<flag key>"} while a bad server is remembered, else NO_DATA (condition empty).
    int make_strategy(std::string* condition);
    // Carries a presence text to the main server: NULL_POINTER without text or length,
    // INVALID_STATE without a main server, else UCSProxy::send.
    int send(int* message_id, const char* text, int length, ISendMessageCallBack* callback,
             unsigned* transaction_id);
    // INVALID_STATE outside PCONNECTED; else every server takes the text and interval and sends
    // one heartbeat at once (an empty text stops the heartbeats).
    int set_heartbeat(const char* text, int length, int interval_s);
    void clear_ucs();
    // The presence stop: answers of look-ups started before bring no server back.
    void forget_lookups();

    int add_get_ucs(PresenceGetValueCallback* callback);
    int erase_get_ucs(PresenceGetValueCallback* callback);
    // Every pending blocking look-up gets a terminate event; NO_DATA when none is pending.
    int terminate_get_ucs();
    // Starts the timer thread (once until it stops); true when it runs.
    bool start_thread(int wait_ms);
    bool is_running() const { return m_thread_started && !is_finished(); }
    // Whether the caller runs on the manager's timer task.
    bool on_task_thread() const;

    int on_timeout(const TimeValue& now, void* arg) override;
    int OnGetValueResponse(const char* key, const char* value, int length, int status,
                           NodeName* owner, unsigned transaction_id, bool* proceed) override;
    int OnSendMessageResponse(NodeName* destination, PeerAddress* peer, int success,
                              unsigned transaction_id, int* message_id, const char* data,
                              int length, bool last, bool* proceed) override;

    void set_timer_id(int32_t id) { m_timer_id = id; }
    int32_t get_timer_id() const { return m_timer_id; }
    std::string flag_key();

    // Diagnostics and tests.
    std::string main_address();
    std::vector<std::string> backup_addresses();
    std::vector<std::string> bad_addresses();
    uint32_t next_heartbeat_seq() { return m_heartbeat_seq.next(); }

private:
    explicit UCSProxyMgr(TimerQueue::TimeSource now);

    // Adds the records of one answer unless the presence stopped since `generation`; the code to
    // report (0 for none).
    int add_records(const char* text, int length, const std::string& key, uint64_t generation);
    // Tells the application `code` (no lock of the manager held).
    void report(int code);
    // The main server's tick; true when a new look-up is due.
    bool tick_main(int* report_code);
    void tick_backups(const TimeValue& now);
    void tick_bad();

    Logger m_log{"UCSProxyMgr"};
    std::atomic<int> m_lookup_timeout{10000};
    std::atomic<int> m_heartbeat_interval;
    std::atomic<bool> m_report_switch{false};
    std::atomic<int32_t> m_timer_id{-1};
    std::atomic<bool> m_thread_started{false};
    std::atomic<uint64_t> m_generation{0};
    std::atomic<std::thread::id> m_task_thread{};
    int m_ticks_without_backup = 0;  // the task's own

    comLib::Mutex m_main_lock;
    std::unique_ptr<UCSProxy> m_main;  // guarded by m_main_lock
    comLib::Mutex m_backup_lock;
    std::map<std::string, std::unique_ptr<UCSProxy>> m_backups;  // guarded by m_backup_lock

    comLib::Mutex m_bad_lock;
    std::map<std::string, BAD_UCS> m_bad;           // guarded by m_bad_lock
    std::set<PresenceGetValueCallback*> m_get_ucs;  // guarded by m_bad_lock
    std::set<unsigned> m_async_lookups;             // guarded by m_bad_lock

    std::mutex m_text_lock;
    std::string m_heartbeat_text;          // guarded by m_text_lock; never logged
    std::string m_flag_key = "UCService";  // guarded by m_text_lock

    std::mutex m_inside_lock;
    std::condition_variable m_inside_done;
    int m_inside = 0;  // blocking look-ups inside the manager; guarded by m_inside_lock

    PresenceSequence m_heartbeat_seq;
};

}  // namespace VYNFramework
