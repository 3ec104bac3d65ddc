// Helpers of the client-node scenario tests: the framework started on 127.0.0.1 against the
// super-node double, a client clock the test moves, a recording application, recording service
// hooks and callbacks, and the framework's log lines to wait on.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Globals.h"
#include "NetTestSupport.h"
#include "api/VYNClient.h"
#include "node/Client.h"
#include "node/ServiceHooks.h"
#include "protocol/Method.h"
#include "testing/supernode/SuperNodeDouble.h"
#include "transaction/TransactionMgr.h"
#include "transport/Transport.h"

namespace clienttest {

using namespace VYNFramework;
using lumavo::doubles::SnAnswer;
using lumavo::doubles::SnDatagram;
using lumavo::doubles::SuperNodeDouble;

// Every line the library logs (level 9 and below), to wait on.
class LineLog {
public:
    static LineLog& instance() {
        static LineLog log;
        return log;
    }
    static void collect(uintptr_t, int32_t, const char* line) { instance().add(line); }

    void add(const char* line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.emplace_back(line);
        m_changed.notify_all();
    }
    size_t count(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = 0;
        for (const std::string& line : m_lines) n += line.find(text) != std::string::npos;
        return n;
    }
    // Waits until `done` holds; it is checked at every new line and at least every 20 ms.
    bool wait_until(const std::function<bool()>& done, int ms = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            lock.unlock();
            if (done()) return true;
            lock.lock();
            if (std::chrono::steady_clock::now() >= end) return false;
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    // Writes the lines to standard error (a failed test shows what the library did).
    void dump() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& line : m_lines) std::fprintf(stderr, "%s\n", line.c_str());
    }
    bool wait_for(const std::string& text, size_t n = 1, int ms = 8000) {
        return wait_until([&] { return count(text) >= n; }, ms);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// Records error reports and commands; answers commands with its reply when it has one.
class TestApp : public IDHTApplication {
public:
    struct Error {
        int code;
        std::string text;
        IDHTNode* node;
    };
    void set_reply(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reply = text;
    }

    int OnMessage(int, const char*, int, char*, int*, bool*, PeerAddress*) override { return 0; }
    int OnError(int code, const char* text, int length, IDHTNode* node, bool*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errors.push_back({code, std::string(text, static_cast<size_t>(length)), node});
        return 0;
    }
    int OnCommand(int command, const char* param, int length, char* out, int* out_length,
                  bool* processed) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.emplace_back(command, std::string(param, static_cast<size_t>(length)));
        if (!m_reply.empty() && static_cast<int>(m_reply.size()) < *out_length) {
            std::memcpy(out, m_reply.data(), m_reply.size());
            *processed = true;
        }
        return 0;
    }
    std::vector<Error> errors() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_errors;
    }
    bool has_error(int code) {
        for (const Error& e : errors()) {
            if (e.code == code) return true;
        }
        return false;
    }
    std::vector<std::pair<int, std::string>> commands() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }

private:
    std::mutex m_mutex;
    std::vector<Error> m_errors;
    std::vector<std::pair<int, std::string>> m_commands;
    std::string m_reply;
};

class TestHooks : public ServiceHooks {
public:
    std::atomic<int> presence_stops{0};
    std::atomic<int> table_clears{0};
    std::atomic<int> withdrawals{0};
    std::atomic<int> upload_result{0};  // what the upload-band setters answer
    std::atomic<int> upload_value{0};
    void uninit_presence() override { ++presence_stops; }
    void clear_publish_table() override { ++table_clears; }
    void withdraw_all(bool) override { ++withdrawals; }
    int set_upload_band_interval(int value) override {
        upload_value = value;
        return upload_result;
    }
    int set_upload_band_count(int value) override {
        upload_value = value;
        return upload_result;
    }
    int user_lookup(const char* key, IGetValueCallBack*, const char* user_message,
                    unsigned*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lookups.emplace_back(key, user_message);
        return SUCCESS;
    }
    // The (key, user message) of every lookup.
    std::vector<std::pair<std::string, std::string>> lookups() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lookups;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_lookups;
};

// Records the answers of common requests and of messages to super nodes.
class RequestAnswers : public iCommonRequestCallback, public ISendMessageCallBack {
public:
    struct Answer {
        unsigned id;
        int type_or_count;  // the request type, or the message answer's address count
        int result;
        std::string text;
        std::string destination;
    };
    int OnRequestResult(unsigned id, int type, int result, const char* info, int length) override {
        push({id, type, result, std::string(info, static_cast<size_t>(length)), {}});
        return 0;
    }
    int OnSendMessageResponse(NodeName* destination, PeerAddress*, int count, unsigned id, int*,
                              const char* data, int length, bool, bool*) override {
        push({id, count, 0, data ? std::string(data, static_cast<size_t>(length)) : "",
              destination->name});
        return 0;
    }
    bool wait(size_t n = 1) {
        return LineLog::instance().wait_until([&] { return answers().size() >= n; });
    }
    std::vector<Answer> answers() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers;
    }

private:
    void push(Answer answer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(std::move(answer));
    }
    std::mutex m_mutex;
    std::vector<Answer> m_answers;
};

// The framework on 127.0.0.1 with the client clock in the test's hands; the double's join nodes
// report loads 3 (join 1) and 7 (join 2) and accept logins with a domain, an ISP and the
// client's public address. The library's client node outlives the framework, so the end of a
// test also takes from it what a join, a failed join or a command left there (candidate super
// nodes, the keep-alive base).
class ClientScenario : public ::testing::Test {
protected:
    static constexpr const char* kUser = "alice";
    static constexpr const char* kDigest = "0123456789abcdef0123456789abcdef";

    void SetUp() override {
        log.clear();
        ASSERT_TRUE(sn.Ready());
        sn.SetLoad(SuperNodeDouble::kJoin1, 3);
        sn.SetLoad(SuperNodeDouble::kJoin2, 7);
        for (int node : {SuperNodeDouble::kJoin1, SuperNodeDouble::kJoin2}) {
            sn.Script(node, METHOD_AUTHENTICATE, login_accepted());
            sn.Script(node, METHOD_TRY_AUTHENTICATE, login_accepted());
        }
        g_client.set_clock([this] { return timeval{m_seconds.load(), 0}; });
        m_keepalive_base = g_client.get_keepalive_interval_base();
        LogConf conf;
        conf.flags = LOG_TO_CALLBACK;
        conf.level = 9;
        conf.callback = &LineLog::collect;
        ASSERT_EQ(initVYNFramework("127.0.0.1", holder.port(), nullptr, 0, &conf), SUCCESS);
        ServiceHooks::install(&hooks);
        local_port = g_transport.get_socket(UDP)->get_local_port();
    }

    void TearDown() override {
        if (HasFailure()) log.dump();
        leaveVYN();
        destroyVYNFramework();
        ServiceHooks::install(nullptr);
        g_client.clear_cp_list();  // a leave empties it only after a join that succeeded
        g_client.set_keepalive_interval_base(m_keepalive_base);
        g_client.set_clock(nullptr);
    }

    static SnAnswer login_accepted() {
        SnAnswer answer;
        answer.json = R"({"domain":"north","isp":"telco","mapped_isp":"telco-m"})";
        answer.public_address = true;
        return answer;
    }
    static SnAnswer silent() {
        SnAnswer answer;
        answer.silent = true;
        return answer;
    }

    PeerAddress bootstrap(int node = SuperNodeDouble::kBootstrap) const {
        PeerAddress address;
        std::strcpy(address.address.udp_ip, SuperNodeDouble::Ip());
        address.address.udp_port = sn.Port(node);
        return address;
    }
    int join(IDHTNode** node = nullptr) {
        const PeerAddress address = bootstrap();
        IDHTNode* out = nullptr;
        const int result = joinVYN(kDigest, 32, 0, &address, 1, 0, &app, kUser, &out);
        if (node) *node = out;
        return result;
    }

    // Waits until the probes that follow a login have reached both join nodes and at most
    // `left` transactions still run (none: every probe has its answer).
    bool settle(size_t left = 0) {
        return sn.WaitFor(request(SuperNodeDouble::kJoin1, METHOD_KEEP_ALIVE)) &&
               sn.WaitFor(request(SuperNodeDouble::kJoin2, METHOD_KEEP_ALIVE)) &&
               log.wait_until(
                   [=] { return TransactionMgr::instance()->transaction_count() <= left; });
    }
    // Moves the client clock on and runs the client's housekeeping once.
    void advance(int seconds) {
        m_seconds += seconds;
        g_client.on_timer();
    }

    // Requests of `method` that `node` received from the client.
    static std::function<bool(const SnDatagram&)> request(int node, int method) {
        return [=](const SnDatagram& d) {
            return d.inbound && d.node == node && d.is_request() && d.method == method;
        };
    }
    // Responses that `node` received from the client.
    static std::function<bool(const SnDatagram&)> response(int node, int method) {
        return [=](const SnDatagram& d) {
            return d.inbound && d.node == node && d.is_response() && d.method == method;
        };
    }
    size_t count(const std::function<bool(const SnDatagram&)>& match) const {
        return sn.Select(match).size();
    }

    // Whether some candidate has the node's address, and its flags.
    bool candidate_of(int node, bool* connected = nullptr, bool* access = nullptr) {
        peerinfo info = sn.PeerInfo(node);
        return g_client.find_candidate(info, connected, access);
    }
    bool connected_candidate(int node) {
        bool connected = false;
        return candidate_of(node, &connected) && connected;
    }

    nettest::RawUdp holder;
    SuperNodeDouble sn;
    TestApp app;
    TestHooks hooks;
    uint16_t local_port = 0;
    LineLog& log = LineLog::instance();

private:
    std::atomic<long> m_seconds{100000};
    int m_keepalive_base = Client::kDefaultKeepaliveBase;
};

}  // namespace clienttest
