// Peer: what the node knows of the overlay before it joins: its state, the candidate super
// nodes of the last bootstrap answer, the join-result queue and the connect session.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <functional>
#include <list>
#include <string>

#include "comlib/Mutex.h"
#include "comlib/SafeQueue.h"
#include "node/JoinResult.h"
#include "node/Node.h"

namespace VYNFramework {

// Threads: the state is an atomic read and written everywhere; the candidate list, the session
// and its history each have their own lock; the join-result queue is internally locked.
class Peer : public Node {
public:
    static constexpr uint32_t kJoinQueueCapacity = 16384;
    static constexpr size_t kSessionHistory = 10;
    using WallClock = std::function<timeval()>;

    Peer();
    ~Peer() override;

    void init() override;
    const char* class_name() const override { return "Peer"; }

    // A new connect session id from the previous one; never equal to `previous`.
    virtual std::string gen_session(const std::string& previous);
    // The current connect session id (a copy).
    virtual std::string get_session() const;
    virtual void set_session(const std::string& session);

    int get_state() const { return m_state; }
    // Logs "Set state to %s".
    void set_state(int state);
    // Without the log line (the client's own transitions).
    void store_state(int state) { m_state = state; }

    // The node id from the user name, the adapter's hardware address and the UDP port.
    int calc_hashed_id();

    // Keeps the last ten texts.
    void add_session_history(const std::string& session);
    bool has_session(const std::string& session) const;
    void clear_session_history();

    // Replaces the candidate super-node list with the peers that have none of the local
    // addresses and not the bootstrap super node's; the transport's error when it cannot list
    // the local addresses (the list is then empty).
    int set_candidate_sn_list(const std::list<peerinfo>& peers);
    void clear_candidate_sn_list();
    // A copy of the list; its lock is taken before the client's candidate-peer mutex.
    std::list<peerinfo> get_candidate_sn_list() const;
    comLib::Mutex& get_candidate_sn_lock() const { return m_candidate_lock; }

    // When the queue is full the oldest result is dropped.
    void post_join_result(const JoinResult& result);
    // The next result within timeout_ms (0: without limit); false on time-out, *out untouched.
    bool wait_join_result(int timeout_ms, JoinResult* out);
    void clear_join_results();

    // The wall clock of session ids (tests give a fixed one); null restores the system's.
    void set_wall_clock(WallClock clock);

private:
    // "name@mac", ":port" appended when there is a UDP socket (port 0 otherwise for sessions).
    static std::string mac_text();
    static uint16_t udp_port();
    // The hex text of the digest of `identity`.
    std::string hash_text(const std::string& identity, unsigned char* digest, int* digest_length);

    std::atomic<int> m_state{0};
    std::list<peerinfo> m_candidates;  // guarded by m_candidate_lock
    mutable comLib::Mutex m_candidate_lock;
    comLib::SafeQueue<JoinResult> m_join_results{kJoinQueueCapacity};
    std::string m_session;  // guarded by m_session_lock
    mutable comLib::Mutex m_session_lock;
    std::list<std::string> m_history;  // guarded by m_history_lock
    mutable comLib::Mutex m_history_lock;
    WallClock m_clock;
};

}  // namespace VYNFramework
