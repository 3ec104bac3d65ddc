// TransactionMgr: the registry of the engine's transactions: factory and ids, the tables from
// id text to transaction and to worker, the timer callback of every transaction, the chains
// and the engine-wide time-outs and copy counts.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "comlib/Mutex.h"
#include "log/Logger.h"
#include "transaction/ChainTable.h"
#include "transaction/TimerTask.h"
#include "transaction/TransactionType.h"

namespace VYNFramework {

class Transaction;
class VYN_Param;
class VYNTimer;
class VYNWorkerThread;

// Reached from every thread: workers, the transport thread (router), the timer thread and the
// application's threads. Each table operation is atomic on its own; a transaction pointer found
// here may be used only on the worker that owns the transaction. The manager never runs
// transaction code on the timer thread: an expiry posts a handler to the transaction's worker.
class TransactionMgr : public TimerTask {
public:
    static constexpr int32_t kDefaultTransactionTimeout = 10000;  // ms
    static constexpr int32_t kDefaultKeepaliveTimeout = 30000;    // ms
    static constexpr uint32_t kFirstId = 0xfe000000u;
    static constexpr uint32_t kIdLimit = 0xfeffffffu;

    // The manager, created on first use under the creation mutex.
    static TransactionMgr* instance();
    // Deletes the manager (and the transactions still registered) and forgets it.
    static void release();
    static bool exists();

    TransactionMgr(const TransactionMgr&) = delete;
    TransactionMgr& operator=(const TransactionMgr&) = delete;

    // A new transaction of `type` (0..17) with a fresh numeric id in *id and its type set; null
    // with *id untouched for another code or a kind not built.
    Transaction* create_transaction(int32_t type, uint32_t* id);
    // The next numeric id: above the last, wrapping from 0xfefffffe to 0xfe000000. The counter
    // starts at a random value of its range. Any thread.
    static uint32_t next_transaction_id();
    // Sets the counter so that the next id follows `last` (tests).
    static void seed_transaction_ids(uint32_t last);
    // Lowercase hex of the local node id followed by `id` in decimal.
    std::string make_transaction_id(uint32_t id) const;
    // The same over the node id bytes of `param`.
    std::string make_transaction_id_from_param(const VYN_Param* param, uint32_t id) const;

    // Transaction table: id text -> transaction (not owned while the manager lives).
    int add_transaction(const std::string& id, Transaction* transaction);
    bool delete_transaction(const std::string& id);
    Transaction* find_transaction(const std::string& id) const;
    bool has_transaction(const std::string& id) const;
    size_t transaction_count() const;

    // Worker table: id text -> the worker that owns the transaction, and the address its
    // transaction last sent to.
    int add_transaction_to_worker(const std::string& id, VYNWorkerThread* worker);
    bool delete_transaction_to_worker(const std::string& id);
    VYNWorkerThread* find_worker(const std::string& id) const;
    // Records where the transaction of `id` sends (called before each send).
    void set_peer_address(const std::string& id, const std::string& ip, uint16_t port);
    // The worker of `id` for a message from ip:port: SUCCESS with *worker set when the
    // transaction last sent to that address; TRANSC_NOT_EXIST without a binding;
    // SHOULD_NOT_BE_HERE when the sender is not the address the transaction sent to.
    int find_worker_for(const std::string& id, const char* ip, uint16_t port,
                        VYNWorkerThread** worker) const;

    // Armed timer arguments (heap copies of id texts). Whoever removes one frees it.
    void add_timer_arg(void* arg);
    bool remove_timer_arg(void* arg);
    // The timer callback: posts an expiry indication to the transaction's worker.
    int on_timeout(const TimeValue& now, void* arg) override;

    // Chains (see ChainTable).
    int create_chain(uint32_t trans, uint32_t* chain) {
        return m_chains.create_chain(trans, chain);
    }
    int add_in_chain(uint32_t chain, uint32_t trans) { return m_chains.add_in_chain(chain, trans); }
    int delete_from_chain(uint32_t chain, uint32_t trans) {
        return m_chains.delete_from_chain(chain, trans);
    }
    int delete_chain(uint32_t chain) { return m_chains.delete_chain(chain); }
    int get_chain_header(uint32_t chain, uint32_t* header) {
        return m_chains.get_chain_header(chain, header);
    }

    // Settings. The time-out setters refuse values below 1 ms (INVALID_PARAM, old value kept).
    int set_global_transaction_timeout(int32_t ms);
    int32_t get_transaction_timeout() const { return m_transaction_timeout; }
    int set_keepalive_timeout(int32_t ms);
    int32_t get_keepalive_timeout() const { return m_keepalive_timeout; }
    void set_send_copies(int32_t count) { m_send_copies = count; }
    int32_t get_send_copies() const { return m_send_copies; }
    void set_copies_cap(int32_t count) { m_copies_cap = count; }
    int32_t get_copies_cap() const { return m_copies_cap; }
    bool is_destroying() const { return m_destroying; }

    // The timer facade that carries transaction timers: the TimerManager unless a test set its
    // own (null restores the TimerManager).
    VYNTimer* timer() const;
    void set_timer(VYNTimer* timer) { m_timer = timer; }

private:
    struct Binding {
        VYNWorkerThread* worker = nullptr;
        std::string peer_ip;  // empty until the transaction sends
        uint16_t peer_port = 0;
    };

    TransactionMgr();
    // Deletes the transactions left in the table.
    ~TransactionMgr() override;

    mutable std::mutex m_table_mutex;
    std::unordered_map<std::string, Transaction*> m_transactions;  // guarded by m_table_mutex
    mutable std::mutex m_worker_mutex;
    std::unordered_map<std::string, Binding> m_workers;  // guarded by m_worker_mutex
    Logger m_log{"TransactionMgr"};
    std::mutex m_arg_mutex;
    std::set<void*> m_timer_args;  // guarded by m_arg_mutex
    std::atomic<bool> m_destroying{false};
    ChainTable m_chains{m_log};
    std::atomic<int32_t> m_transaction_timeout{kDefaultTransactionTimeout};
    std::atomic<int32_t> m_keepalive_timeout{kDefaultKeepaliveTimeout};
    std::atomic<int32_t> m_send_copies{1};
    std::atomic<int32_t> m_copies_cap{8};
    std::atomic<VYNTimer*> m_timer{nullptr};
};

}  // namespace VYNFramework
