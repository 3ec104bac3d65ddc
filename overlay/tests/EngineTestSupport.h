// Helpers of the protocol-engine tests: a client node to install, recording application and
// service hooks, a log capture and a harness that runs the transaction engine on real workers
// with a timer driven by a fake clock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeClock.h"
#include "Globals.h"
#include "log/Log.h"
#include "log/LogAppender.h"
#include "node/LocalAddresses.h"
#include "node/LocalNode.h"
#include "node/ServiceHooks.h"
#include "src/worker/VYNDispatcher.h"
#include "timer/VYNTimer.h"
#include "transaction/TransactionMgr.h"
#include "transport/Transport.h"

namespace enginetest {

using namespace VYNFramework;

// A client node whose candidate super nodes, modes and addresses the test sets.
class TestNode : public LocalNode {
public:
    struct Candidate {
        std::string ip;
        uint16_t port;
        bool connected;
        bool access;
    };

    std::vector<Candidate> candidates;
    std::vector<std::pair<std::string, uint16_t>> super_nodes;  // may send commands
    std::atomic<int> timer_mode{STEP};
    std::atomic<int> retransmit_mode{FLOOD};
    std::atomic<int> cleared{0};  // clear_cp_list calls

    TestNode() {
        unsigned char id[20];
        for (int i = 0; i < 20; ++i) id[i] = static_cast<unsigned char>(i);
        set_local_id(id, 20);
        set_user_name("alice");
    }

    int get_transaction_timer_mode() const override { return timer_mode; }
    int get_transaction_retransmit_mode() const override { return retransmit_mode; }
    bool find_candidate(const peerinfo& peer, bool* connected, bool* access) override {
        for (const Candidate& c : candidates) {
            if (list_has_address(peer.addresses, c.ip.c_str(), c.port)) {
                *connected = c.connected;
                *access = c.access;
                return true;
            }
        }
        return false;
    }
    int clear_cp_list() override {
        ++cleared;
        return SUCCESS;
    }
    bool is_local_address(const char* ip, uint16_t port) override {
        std::vector<connect_info> locals;
        g_transport.get_local_addresses(locals);
        for (const connect_info& local : locals) {
            if (local.ip == ip && local.port == port) return true;
        }
        return false;
    }
    bool is_super_node_address(const char* ip, uint16_t port) override {
        for (const auto& sn : super_nodes) {
            if (sn.first == ip && sn.second == port) return true;
        }
        return false;
    }

    int on_exchange_table(VYNPMessage*) override { return SUCCESS; }
    int add_source_sn(VYNPMessage*) override { return SUCCESS; }
    int on_bootstrap_response(VYNPMessage*) override { return SUCCESS; }
    int SetValue(const char*, ValueComposer*, ISetValueCallBack*, bool, unsigned*) override {
        return SUCCESS;
    }
    int SetValue(const char*, const char*, int, ISetValueCallBack*, bool, unsigned*) override {
        return SUCCESS;
    }
    int GetValue(const char*, IGetValueCallBack*, unsigned*, const char*, int) override {
        return SUCCESS;
    }
    int SendMsgTo(const char*, int, AddressInfo*, int*, const char*, int, ISendMessageCallBack*,
                  bool, unsigned*) override {
        return SUCCESS;
    }
    int SendMsg(const char*, int*, const char*, int, ISendMessageCallBack*, bool,
                unsigned*) override {
        return SUCCESS;
    }
    int Reserved6(void*, void*, void*) override { return SUCCESS; }
    int Cancel(unsigned, ICancelCallback*) override { return SUCCESS; }
    NodeName GetLocalName() override { return {}; }
    PeerAddress GetLocalAddress() override { return {}; }
    int Reserved10(void*, void*) override { return SUCCESS; }
    int CommonRequest(int, const char*, int, iCommonRequestCallback*, unsigned*) override {
        return SUCCESS;
    }
};

// Records the error reports.
class RecordingApp : public IDHTApplication {
public:
    std::mutex mutex;
    std::vector<int> errors;
    int OnMessage(int, const char*, int, char*, int*, bool*, PeerAddress*) override { return 0; }
    int OnError(int code, const char*, int, IDHTNode*, bool*) override {
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back(code);
        return 0;
    }
    int OnCommand(int, const char*, int, char*, int*, bool*) override { return 0; }
};

class RecordingHooks : public ServiceHooks {
public:
    std::atomic<int> presence_stops{0};
    std::atomic<int> table_clears{0};
    void uninit_presence() override { ++presence_stops; }
    void clear_publish_table() override { ++table_clears; }
};

// Collects the overlay log's lines (debug and above) while it lives; the core's threshold and
// output flags are its own meanwhile (a framework run before may have left the lines to its
// callback alone).
class LogCapture : public LogAppender {
public:
    LogCapture() : m_threshold(log_core().threshold()), m_flags(log_core().flags()) {
        log_core().set_threshold(9);
        log_core().set_flags(LOG_TO_FILES);
        log_core().open_appender(*this, "capture");
    }
    ~LogCapture() override {
        log_core().clear_appenders();
        log_core().set_threshold(m_threshold);
        log_core().set_flags(m_flags);
    }
    void open(const char*) override {}
    void close() override {}
    void write(const char* line) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.emplace_back(line);
        m_changed.notify_all();
    }
    // Lines that contain `text`.
    size_t count(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = 0;
        for (const std::string& line : m_lines) n += line.find(text) != std::string::npos;
        return n;
    }
    bool wait_for(const std::string& text, size_t n = 1, int ms = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            size_t found = 0;
            for (const std::string& line : m_lines) found += line.find(text) != std::string::npos;
            return found >= n;
        });
    }

private:
    int m_threshold;
    uint32_t m_flags;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// The engine on `workers` real worker threads, its timers on a facade driven by `clock`, the
// test node installed. Destruction stops the workers, releases the manager (deleting what is
// still registered) and the pool, and puts back the node and service hooks found at the start
// (the library's own client node, which later tests of the process need).
class Engine {
public:
    explicit Engine(int workers = 4)
        : timer("EngineTest", clock.source()),
          m_previous_node(LocalNode::instance()),
          m_previous_hooks(ServiceHooks::instance()) {
        LocalNode::install(&node);
        TransactionMgr::instance()->set_timer(&timer);
        VYNDispatcher::instance()->set_worker_count(workers);
        VYNDispatcher::instance()->start_workers();
    }
    ~Engine() { shutdown(); }

    void shutdown() {
        if (m_down) return;
        m_down = true;
        VYNDispatcher::instance()->stop_workers();
        VYNDispatcher::instance()->delete_workers();
        TransactionMgr::release();
        VYNDispatcher::release();
        LocalNode::install(m_previous_node);
        ServiceHooks::install(m_previous_hooks);
    }
    // Moves the clock on and expires what is due on this thread; how many timers expired.
    int advance(int64_t ms) {
        clock.advance_ms(ms);
        return timer.expire_due();
    }

    VYNFramework::testing::FakeClock clock;
    VYNTimer timer;
    TestNode node;

private:
    LocalNode* m_previous_node;
    ServiceHooks* m_previous_hooks;
    bool m_down = false;
};

}  // namespace enginetest
