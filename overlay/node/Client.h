// Client: the library's one overlay client node (g_client), a static object built at library
// load. It offers the node interface to the application, holds the candidate super nodes with
// their keep-alive, reboot and self-check timers, and is the hub that the transactions read and
// update (states, flags, join results, public address, domain and ISP data, modes).
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <random>
#include <string>

#include "ResultCode.h"
#include "comlib/Mutex.h"
#include "log/LogConf.h"
#include "node/CrashReportSettings.h"
#include "node/Internalpeerinfo.h"
#include "node/LocalNode.h"

namespace VYNFramework {

// Threads: the node operations run on the application's threads; the candidate operations on
// workers (transactions), on the timer thread of the value store (on_timer) and on application
// threads (get_cp); on_timer also from tests. Locks, each taken alone unless said: the
// candidate-peer mutex (re-entrant) guards the candidate list and the keep-alive random source;
// the candidate super-node lock of Peer may be taken before it, never after; the timer lock
// serialises on_timer and guards its deadlines; the info lock guards the domain, ISP and public
// address; the clock lock guards the clock. Application callbacks and calls into the services
// are made with none of these held. Scalars (states, modes, counts, flags) are atomics.
//
// Ownership: parameters and transactions it starts go to the transaction manager; application
// callback objects are never owned. Entries are copied out, never handed out by reference.
class Client : public LocalNode {
public:
    static constexpr int kFillLimit = 5;              // candidates taken from a bootstrap answer
    static constexpr int kDefaultKeepaliveBase = 25;  // seconds
    static constexpr int kKeepaliveSpread = 5;        // seconds
    static constexpr int kTickInterval = 1;           // seconds
    static constexpr int kRebootInterval = 20;        // seconds
    static constexpr int kSelfCheckInterval = 10;     // seconds
    static constexpr int kPayloadLimit = 1400;        // common-request payload
    // The time source of every deadline: the monotonic clock unless a test sets its own.
    using Clock = std::function<timeval()>;

    // Installs itself as the engine's local node.
    Client();
    // Removes itself when still installed.
    ~Client() override;

    // The installed local node when it is a Client, else null.
    static Client* installed();

    // ---- Node interface (IDHTNode) -------------------------------------------------------
    // INVALID_STATE outside PCONNECTED ("Invalid state %s"); INVALID_PARAM for an empty key or
    // a missing value; else the value store's result.
    int SetValue(const char* key, ValueComposer* composer, ISetValueCallBack* callback, bool flag,
                 unsigned* transaction_id) override;
    int SetValue(const char* key, const char* value, int value_length, ISetValueCallBack* callback,
                 bool flag, unsigned* transaction_id) override;
    // The user message is the given text, else the JSON object {"key": key}; a service key
    // gains the strategy item.
    int GetValue(const char* key, IGetValueCallBack* callback, unsigned* transaction_id,
                 const char* user_message, int user_message_length) override;
    int SendMsgTo(const char* name, int name_length, AddressInfo* target, int* message_id,
                  const char* data, int data_length, ISendMessageCallBack* callback, bool flag,
                  unsigned* transaction_id) override;
    // A key "sn:<name>" goes to the super node as a common request of type 3; any other key (or
    // a failure of that path) to the value store.
    int SendMsg(const char* key, int* message_id, const char* data, int data_length,
                ISendMessageCallBack* callback, bool flag, unsigned* transaction_id) override;
    int Reserved6(void* a, void* b, void* c) override;
    // Posts the terminate command; SUCCESS whether or not the transaction exists.
    int Cancel(unsigned transaction_id, ICancelCallback* callback) override;
    NodeName GetLocalName() override;
    PeerAddress GetLocalAddress() override;
    int Reserved10(void* a, void* b) override;
    // INVALID_PARAM for no data, a length outside 1..1400, no callback, or type 3 without
    // "dst", "msgid" and "msg"; else starts a CommonRequst_To_SN and returns SUCCESS.
    int CommonRequest(int type, const char* data, int length, iCommonRequestCallback* callback,
                      unsigned* transaction_id) override;

    // ---- Node and Peer -------------------------------------------------------------------
    // Peer's init, the local id cleared, state PBOOTSTRAP (without the state log line).
    void init() override;
    const char* class_name() const override { return "Client"; }
    int on_exchange_table(VYNPMessage* response) override;
    int add_source_sn(VYNPMessage* message) override;
    int on_bootstrap_response(VYNPMessage* response) override;
    // A custom message to ip:port (Local_Send_Message); a non-zero *transaction_id on entry is
    // kept as the first id of the exchange.
    virtual int SendMsgToAddress(const char* name, const char* ip, uint16_t port, int* message_id,
                                 const char* data, int data_length, ISendMessageCallBack* callback,
                                 bool flag, unsigned* transaction_id);
    // The same for a message that `redirects` redirects (302) led to.
    int send_msg_to_address(const char* name, const char* ip, uint16_t port, int* message_id,
                            const char* data, int data_length, ISendMessageCallBack* callback,
                            bool flag, unsigned* transaction_id, int redirects);
    // The once-a-second housekeeping: keep-alives, reboot, self-check. Works at most once per
    // tick interval; serialised.
    virtual int on_timer();

    // ---- LocalNode -----------------------------------------------------------------------
    int get_transaction_timer_mode() const override { return m_timer_mode; }
    int get_transaction_retransmit_mode() const override { return m_retransmit_mode; }
    bool find_candidate(const peerinfo& peer, bool* connected, bool* access) override;
    int clear_cp_list() override;
    bool is_local_address(const char* ip, uint16_t port) override;
    // The current super nodes: connected entries of the candidate-peer list. Commands and kick
    // notices are honoured only from these.
    bool is_super_node_address(const char* ip, uint16_t port) override;

    // ---- Life cycle, settings and reported data ------------------------------------------
    // Applies the log configuration and names the logger "Client".
    void set_log_config(const LogConf& conf);
    void set_init_state(int state);
    int get_init_state() const { return m_init_state; }
    void set_join_state(int state);
    int get_join_state() const { return m_join_state; }
    comLib::Mutex& get_init_lock() { return m_init_lock; }
    comLib::Mutex& get_api_lock() { return m_api_lock; }
    void set_presence_initialised(bool value) { m_presence_initialised = value; }
    bool is_presence_initialised() const { return m_presence_initialised; }

    // INVALID_PARAM (nothing changes) below 1 second.
    int set_keepalive_interval_base(int seconds);
    int get_keepalive_interval_base() const { return m_keepalive_base; }
    void set_transaction_timer_mode(int mode);
    void set_transaction_retransmit_mode(int mode);

    // The four location items of a login answer.
    enum LoginItem { ITEM_DOMAIN, ITEM_MAPPED_DOMAIN, ITEM_ISP, ITEM_MAPPED_ISP, kLoginItems };

    // The present flag of each text is true exactly when it is not empty.
    void set_domain(const std::string& text);
    void set_isp(const std::string& text);
    void set_mapped_domain(const std::string& text);
    void set_mapped_isp(const std::string& text);
    std::string get_domain() const;
    std::string get_isp() const;
    std::string get_mapped_domain() const;
    std::string get_mapped_isp() const;
    bool has_domain() const;
    bool has_isp() const;
    bool has_mapped_domain() const;
    bool has_mapped_isp() const;
    // Clears the four texts, their present flags and their answered marks.
    void clear_domain_isp();
    // Marks `item` as carried by the last login answer (possibly as an empty text).
    void mark_answered(LoginItem item);
    // Whether `item` came in a login answer since the last clear; its text then in *text.
    bool answered_item(LoginItem item, std::string* text) const;
    void set_public_ip(const std::string& ip);
    std::string get_public_ip() const;
    void set_public_port(uint16_t port);
    uint16_t get_public_port() const;
    // The public address as the crash upload sends it, ip ":" port, in a fixed array that is
    // always terminated (its last byte is never written), so that a crash handler may read it
    // without the lock.
    static constexpr size_t kPublicAddressSize = 64;
    const char* public_address_text() const { return m_public_address; }
    // The crash-report settings; guarded by the crash-handler exports' own lock.
    CrashReportSettings& crash_report_settings() { return m_crash_report; }

    // Leaves through the current candidate peer (Local_Leave), then empties the list, clears the
    // authenticated flag and the session history. SUCCESS, or NO_SN with an empty list. With
    // `wait_sent` it first waits (at most 2 s) until the Leave went out and the node is
    // disconnected; a caller on a worker passes false.
    int leave(bool wait_sent = false);
    // The login digest: selector 0 HA1, 1 response from an HA1 (text2 of 32 characters),
    // 2 response from name and password. 32 lowercase hex characters into `out` (no NUL),
    // *out_length 32. INVALID_PARAM for a bad selector, input or capacity below 32.
    int hash(const char* text1, int length1, const char* text2, int length2, int selector,
             char* out, int* out_length);
    // The library keeps no host cache: OPERATION_NOT_SUPPORTED.
    int boot_from_host_cache();
    // Adds the strategy item to a service lookup's user message (JSON text, in and out).
    int add_strategy(std::string& user_message);

    // ---- Candidate super nodes -----------------------------------------------------------
    // Insert or update a super node (login, join, exchange answers, bootstrap fill).
    // SHOULD_NOT_BE_HERE for one of the local addresses.
    int add_candidate(const peerinfo& peer, bool at_front, bool connected, bool access);
    // Insert or update a super node that answered a value request or a keep-alive; `stun` marks
    // it as the relay server. SHOULD_NOT_BE_HERE, NO_DATA without addresses.
    int add_candidate_sn(const peerinfo& peer, bool at_front, bool connected, bool stun = false);
    // Drops the super node that did not answer; an emptied list reboots (twice) or gives up.
    int delete_cp(const char* ip, uint16_t port, int transport);
    // The super node to talk through: a connected access peer, else the first connected one,
    // else (unless no_fallback) the first. NO_SN when none.
    int get_cp(bool no_fallback, peerinfo& out);
    int cp_count();
    // A copy of the list (tests and diagnostics).
    std::list<Internalpeerinfo> candidates();
    // Replaces the list with up to five of Peer's candidate super nodes, not connected.
    void fill_cp_from_candidates();
    // Joins the candidate with the lowest load, or all of them when fewer report a load.
    int choose_best_and_join();
    int parallel_join();
    void join_transaction_done();
    bool is_parallel_join() const { return m_parallel_join; }
    int pending_joins() const { return m_pending_joins; }
    // Starts a Local_Bootstrap toward ip:port; its id, 0 when it could not start.
    uint32_t start_bootstrap(const char* ip, uint16_t port);
    // Keep-alive to every candidate (after a login). INVALID_STATE outside PCONNECTED.
    int probe_all_sn();
    // The index of the address to use: the first relay, else the last svrreflex, else 0.
    // INVALID_PARAM for a list that is absent or empty.
    int get_prefer_address(const addresslist& addresses, int* index);
    bool is_local_peer(const peerinfo& peer);
    // Whether some (ip, port) of a equals some (ip, port) of b.
    static bool same_address(const peerinfo& a, const peerinfo& b);

    // ---- Timers --------------------------------------------------------------------------
    // Keep-alive to the node's own socket; SOCKET_ERROR (FATAL_ERROR reported) without one.
    int self_check();
    // Whether `deadline` is not later than now (the node's clock).
    bool is_expired(const timeval& deadline) const;
    timeval now() const;
    // Replaces the clock (null restores the monotonic one) and re-arms the tick, reboot and
    // self-check deadlines from it.
    void set_clock(Clock clock);

private:
    // Starts a Local_Join toward ip:port.
    uint32_t start_join(const std::string& ip, uint16_t port);
    // Starts a Local_Keep_Alive toward ip:port (the self-check flag for the node's own socket).
    uint32_t start_keep_alive(const std::string& ip, uint16_t port, bool self_check);
    // Inserts at the front or the back; the caller holds the candidate mutex.
    void insert_candidate(const Internalpeerinfo& entry, bool at_front);
    // The index get_prefer_address chooses in a present, non-empty list ("Parsing..." lines).
    int choose_address(const addresslist& addresses);
    // The preferred address of `peer` (ip, port); false when it has none.
    bool preferred_address(const peerinfo& peer, std::string* ip, uint16_t* port);
    // Sets `deadline` to now + base + a random part of the spread. Under the candidate mutex.
    void next_keepalive(timeval& deadline);
    void reset_deadlines();
    // Rewrites m_public_address from m_info; the caller holds m_info_lock.
    void refresh_public_address();
    // Reports `code` to the application (no node) after "Will report app err:%s".
    void report_error(int code);
    // The node gives up: NO_SN reported, publish table cleared, INITIAL, not authenticated,
    // presence stopped.
    void give_up();
    // The super-node path of SendMsg; SUCCESS when the common request was started.
    int send_to_super_node(const char* key, int* message_id, const char* data, int length,
                           ISendMessageCallBack* callback, unsigned* transaction_id);
    // {"key": key} as compact JSON.
    static std::string key_message(const char* key);

    std::list<Internalpeerinfo> m_cps;  // guarded by m_cp_lock
    mutable comLib::Mutex m_cp_lock;
    std::minstd_rand m_random;  // guarded by m_cp_lock

    std::mutex m_timer_lock;  // serialises on_timer; guards the three deadlines
    timeval m_tick{};
    timeval m_reboot{};
    timeval m_self_check{};

    std::atomic<int> m_keepalive_base{kDefaultKeepaliveBase};
    std::atomic<int> m_pending_joins{0};
    std::atomic<bool> m_parallel_join{false};

    comLib::Mutex m_init_lock;
    comLib::Mutex m_api_lock;
    std::atomic<int> m_init_state{IS_NOTINITIALIZED};
    std::atomic<int> m_join_state{JS_NOT_JOINED};
    std::atomic<bool> m_presence_initialised{false};
    std::atomic<int> m_timer_mode{AVERAGE};
    std::atomic<int> m_retransmit_mode{FLOOD};

    struct ReportedInfo {
        std::string domain, isp, mapped_domain, mapped_isp;
        bool has_domain = false, has_isp = false, has_mapped_domain = false, has_mapped_isp = false;
        bool answered[kLoginItems] = {};  // the item came in a login answer
        std::string public_ip;
        uint16_t public_port = 0;
    };
    mutable std::mutex m_info_lock;
    ReportedInfo m_info;  // guarded by m_info_lock
    // Written under m_info_lock.
    char m_public_address[kPublicAddressSize] = ":0";
    CrashReportSettings m_crash_report;

    mutable std::mutex m_clock_lock;
    Clock m_clock;  // guarded by m_clock_lock
};

// The client node.
extern Client g_client;

}  // namespace VYNFramework
