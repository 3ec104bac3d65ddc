/*
 * Keeps the shared state that lets threads find a transaction by its id text: one table leads to
 * the transaction, another to its worker and last peer address. Numeric ids come from a
 * process-wide counter and become table keys once prefixed with a node id in hex. A timer expiry
 * is looked up in the worker table and posted there, so transaction code stays off the timer
 * thread. Each table, the timer arguments, the counter and the instance pointer have a mutex of
 * their own, and no function here holds two of the table locks at once.
 */
#include "transaction/TransactionMgr.h"

#include <sys/random.h>

#include <cstring>
#include <vector>

#include "ResultCode.h"
#include "comlib/HexString.h"
#include "log/LogLevel.h"
#include "node/LevelLog.h"
#include "node/LocalNode.h"
#include "src/worker/VYNWorkerThread.h"
#include "timer/TimerManager.h"
#include "transaction/Transaction.h"
#include "transaction/TransactionExpiresIndication.h"
#include "transaction/TransactionFactory.h"
#include "transaction/VYNParam.h"

namespace VYNFramework {
namespace {

std::mutex g_instance_mutex;
TransactionMgr* g_transaction_mgr = nullptr;  // guarded by g_instance_mutex

// A random start within the id range, from the system's random source.
uint32_t random_start() {
    uint32_t value = 0;
    // A failed or short read falls back to 0, which makes the counter start at kFirstId.
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) value = 0;
    // The remainder is at most 0xfffffe, so the start never reaches kIdLimit. For example, value
    // 0x01000000 modulo 0xffffff is 1, giving 0xfe000001.
    return TransactionMgr::kFirstId + value % (TransactionMgr::kIdLimit - TransactionMgr::kFirstId);
}

std::mutex g_id_mutex;
uint32_t g_last_id = random_start();  // guarded by g_id_mutex

std::string id_text(const unsigned char* node_id, uint32_t id) {
    // The decimal id follows the hex digits with no separator; id 0xfe000000 ends the text with
    // 4261412864.
    return comLib::to_hex_string(node_id, param_id_length()) + std::to_string(id);
}

}  // namespace

TransactionMgr* TransactionMgr::instance() {
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    if (g_transaction_mgr == nullptr) g_transaction_mgr = new TransactionMgr();
    return g_transaction_mgr;
}

void TransactionMgr::release() {
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    // The mutex stays held during the deletion, so nothing the destructor runs may call
    // instance(), release() or exists(): they lock the same non-recursive mutex.
    delete g_transaction_mgr;
    g_transaction_mgr = nullptr;
}

bool TransactionMgr::exists() {
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    return g_transaction_mgr != nullptr;
}

TransactionMgr::TransactionMgr() = default;

TransactionMgr::~TransactionMgr() {
    m_destroying = true;
    std::vector<Transaction*> left;
    {
        // The pointers are moved out under the lock and deleted after it is released. A
        // transaction's destructor removes its own table entry, which needs this mutex and would
        // also disturb the loop over the map.
        std::lock_guard<std::mutex> lock(m_table_mutex);
        for (auto& entry : m_transactions) left.push_back(entry.second);
        m_transactions.clear();
    }
    for (Transaction* transaction : left) delete transaction;
}

Transaction* TransactionMgr::create_transaction(int32_t type, uint32_t* id) {
    if (type < 0 || type >= kFactoryTypeCount) return nullptr;
    Transaction* transaction = TransactionFactory::make(type);
    if (transaction == nullptr) return nullptr;
    // The id is drawn only after the maker has succeeded, so a refused type uses up no number.
    const uint32_t new_id = next_transaction_id();
    if (id) *id = new_id;
    transaction->set_type(type);
    return transaction;
}

uint32_t TransactionMgr::next_transaction_id() {
    std::lock_guard<std::mutex> lock(g_id_mutex);
    ++g_last_id;
    // The lower test catches a counter seeded below the range: after a seed of 0 the increment
    // gives 1, and the id becomes kFirstId. The result is therefore never 0, which
    // start_transaction uses to report failure.
    if (g_last_id >= kIdLimit || g_last_id < kFirstId) g_last_id = kFirstId;
    return g_last_id;
}

void TransactionMgr::seed_transaction_ids(uint32_t last) {
    std::lock_guard<std::mutex> lock(g_id_mutex);
    g_last_id = last;
}

std::string TransactionMgr::make_transaction_id(uint32_t id) const {
    static const unsigned char kNoId[VYN_Param::kNodeIdSize] = {};
    LocalNode* node = LocalNode::instance();
    // With no local node the zero bytes of kNoId take its place, so an id text can be built before
    // the node exists.
    return id_text(node ? node->get_local_id(nullptr) : kNoId, id);
}

std::string TransactionMgr::make_transaction_id_from_param(const VYN_Param* param,
                                                           uint32_t id) const {
    // Without a parameter the local node's id is used instead.
    if (param == nullptr) return make_transaction_id(id);
    return id_text(param->get_node_id(), id);
}

int TransactionMgr::add_transaction(const std::string& id, Transaction* transaction) {
    // The level is tested first to avoid building the name string when the line would not be
    // logged.
    if (level_admitted(LOG_DEBUG)) {
        m_log.debug("Add a transc(%s) %s <==> %p", transaction->get_name().c_str(), id.c_str(),
                    static_cast<void*>(transaction));
    }
    std::lock_guard<std::mutex> lock(m_table_mutex);
    // emplace does not replace: an entry already stored under this id stays as it is.
    m_transactions.emplace(id, transaction);
    return SUCCESS;
}

bool TransactionMgr::delete_transaction(const std::string& id) {
    m_log.debug("Delete a transc %s", id.c_str());
    std::lock_guard<std::mutex> lock(m_table_mutex);
    return m_transactions.erase(id) != 0;
}

Transaction* TransactionMgr::find_transaction(const std::string& id) const {
    std::lock_guard<std::mutex> lock(m_table_mutex);
    auto it = m_transactions.find(id);
    return it == m_transactions.end() ? nullptr : it->second;
}

bool TransactionMgr::has_transaction(const std::string& id) const {
    std::lock_guard<std::mutex> lock(m_table_mutex);
    return m_transactions.count(id) != 0;
}

size_t TransactionMgr::transaction_count() const {
    std::lock_guard<std::mutex> lock(m_table_mutex);
    return m_transactions.size();
}

int TransactionMgr::add_transaction_to_worker(const std::string& id, VYNWorkerThread* worker) {
    bool inserted = false;
    {
        std::lock_guard<std::mutex> lock(m_worker_mutex);
        // Test and insertion are one step under the lock, so of two transactions with the same id
        // only one gets the binding and the other gets TRANSC_ID_EXIST. The empty address and port
        // 0 match no real sender until set_peer_address fills them in.
        inserted = m_workers.emplace(id, Binding{worker, {}, 0}).second;
    }
    if (!inserted) {
        m_log.error("Fail to add transc %s to worker %p,already exists,maybe re-transmited",
                    id.c_str(), static_cast<void*>(worker));
        return TRANSC_ID_EXIST;
    }
    m_log.debug("Add a transc %s to worker %p", id.c_str(), static_cast<void*>(worker));
    return SUCCESS;
}

bool TransactionMgr::delete_transaction_to_worker(const std::string& id) {
    m_log.debug("Delete a transc %s to worker", id.c_str());
    std::lock_guard<std::mutex> lock(m_worker_mutex);
    return m_workers.erase(id) != 0;
}

VYNWorkerThread* TransactionMgr::find_worker(const std::string& id) const {
    std::lock_guard<std::mutex> lock(m_worker_mutex);
    auto it = m_workers.find(id);
    return it == m_workers.end() ? nullptr : it->second.worker;
}

void TransactionMgr::set_peer_address(const std::string& id, const std::string& ip, uint16_t port) {
    std::lock_guard<std::mutex> lock(m_worker_mutex);
    auto it = m_workers.find(id);
    if (it == m_workers.end()) return;
    // A retransmission usually goes to the same address, so the string is copied only on a change.
    // An id without a binding is ignored above.
    if (it->second.peer_port != port || it->second.peer_ip != ip) {
        it->second.peer_ip = ip;
        it->second.peer_port = port;
    }
}

int TransactionMgr::find_worker_for(const std::string& id, const char* ip, uint16_t port,
                                    VYNWorkerThread** worker) const {
    std::lock_guard<std::mutex> lock(m_worker_mutex);
    auto it = m_workers.find(id);
    if (it == m_workers.end()) return TRANSC_NOT_EXIST;
    const Binding& binding = it->second;
    // The null test must come first, because comparing a std::string with a null pointer is
    // undefined. Address and port must both match: a message from port 4001 is refused if the
    // transaction last sent to port 4000.
    if (ip == nullptr || binding.peer_port != port || binding.peer_ip != ip) {
        return SHOULD_NOT_BE_HERE;
    }
    if (worker) *worker = binding.worker;
    return SUCCESS;
}

void TransactionMgr::add_timer_arg(void* arg) {
    std::lock_guard<std::mutex> lock(m_arg_mutex);
    m_timer_args.insert(arg);
}

bool TransactionMgr::remove_timer_arg(void* arg) {
    std::lock_guard<std::mutex> lock(m_arg_mutex);
    // Only one caller can get true for an argument, so the timer callback and a transaction
    // stopping its timer cannot both free it.
    return m_timer_args.erase(arg) != 0;
}

int TransactionMgr::on_timeout(const TimeValue&, void* arg) {
    if (arg == nullptr) return 0;
    const char* id = static_cast<const char*>(arg);
    if (VYNWorkerThread* worker = find_worker(id)) {
        // The indication keeps the id as its own string, so it does not depend on the argument
        // freed below. When no worker is bound any more, the expiry is dropped and only the
        // argument is cleaned up.
        worker->post(new Transaction_Expires_Indication(id));
        m_log.debug("Transaction %s timeout,add a expires handler", id);
    }
    if (remove_timer_arg(arg)) delete[] static_cast<char*>(arg);
    return 0;
}

int TransactionMgr::set_global_transaction_timeout(int32_t ms) {
    if (ms < 1) {
        m_log.error("set_global_transaction_timeout() with invalid param %d", ms);
        return INVALID_PARAM;
    }
    m_transaction_timeout = ms;
    // The log shows whole seconds, rounded down (1500 ms appears as 1s), while the stored value
    // stays in milliseconds.
    m_log.debug("Transaction timeout set to %ds", ms / 1000);
    return SUCCESS;
}

int TransactionMgr::set_keepalive_timeout(int32_t ms) {
    if (ms < 1) return INVALID_PARAM;
    m_keepalive_timeout = ms;
    m_log.debug("Keep-alive timeout set to %ds", ms / 1000);
    return SUCCESS;
}

VYNTimer* TransactionMgr::timer() const {
    // One load serves both the test and the return, so a concurrent set_timer(nullptr) cannot make
    // this return null in between.
    VYNTimer* timer = m_timer.load(std::memory_order_acquire);
    return timer ? timer : TimerManager::instance();
}

}  // namespace VYNFramework
