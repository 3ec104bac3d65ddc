// Small transaction kinds for the engine tests: a probe that sends a Keep-alive request and
// records every step with its thread and result, and a login probe that records the parameter
// it was started with.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "src/worker/VYNDispatcher.h"
#include "transaction/EventHandler.h"
#include "transaction/RemoteKeepAlive.h"
#include "transaction/TransactionTemplate.h"

namespace enginetest {

using namespace VYNFramework;

struct Event {
    uint32_t id;  // the transaction's numeric id
    std::string what;
    int result;
    std::thread::id thread;
};

class Recorder {
public:
    void record(uint32_t id, const std::string& what, int result = 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({id, what, result, std::this_thread::get_id()});
        m_changed.notify_all();
    }
    std::vector<Event> events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t count(const std::string& what) {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = 0;
        for (const Event& e : m_events) n += e.what == what;
        return n;
    }
    // Waits until `what` was recorded `n` times; false after 5 s.
    bool wait_for(const std::string& what, size_t n = 1) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] {
            size_t found = 0;
            for (const Event& e : m_events) found += e.what == what;
            return found >= n;
        });
    }
    // The result of the last `what`, or -1.
    int last(const std::string& what) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
            if (it->what == what) return it->result;
        }
        return -1;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// Sends a Keep-alive request to its parameter's address, resends it on every interval, ends at
// the time-out or at the first response, and keeps living after an acknowledgement.
class Probe : public Transaction_Template<VYN_Param> {
public:
    explicit Probe(Recorder& recorder, int state = 0) : m_recorder(recorder), m_state(state) {
        set_origin(ORIGIN_LOCAL);
    }
    ~Probe() override { m_recorder.record(id(), "deleted"); }

    std::string get_name() const override { return "Probe"; }
    int check_state(LocalNode*) override {
        m_recorder.record(id(), "run");
        return m_state;
    }
    int excute() override {
        const int built = VYNProtocolImp::instance()->keep_alive(m_message, id());
        if (built != SUCCESS) return built;
        encode_request();
        const int result = send(flood_mode());
        m_recorder.record(id(), "sent", result);
        return result;
    }
    int handle_timeout() override {
        const int result = Transaction::handle_timeout();
        if (result == CONTINUE) {
            const int sent = send(flood_mode());
            m_recorder.record(id(), "resent", sent);
            return sent;
        }
        m_recorder.record(id(), "timeout", result);
        delete this;
        return result;
    }
    int on_response_ack(VYNPMessage* message) override {
        const int result = Transaction::on_response_ack(message);
        m_recorder.record(id(), "response", result);
        delete this;
        return result;
    }
    int on_ack(VYNPMessage* message) override {
        const int result = Transaction::on_ack(message);
        m_recorder.record(id(), "ack", result);
        return result;
    }
    int check_recursion() override {
        const uint32_t own = id();
        Recorder& recorder = m_recorder;
        const int result = Transaction::check_recursion();  // may delete the probe
        recorder.record(own, "recursion", result);
        return result;
    }

    uint32_t id() const { return get_param() ? get_param()->get_transaction_id() : 0; }

private:
    Recorder& m_recorder;
    int m_state;
};

// Runs on the worker of `channel` after everything posted there before it, and records "settled".
class Barrier : public Id_Event_Handler {
public:
    Barrier(Recorder& recorder, std::string channel)
        : Id_Event_Handler(std::move(channel)), m_recorder(recorder) {}
    std::string get_name() const override { return "Barrier"; }
    int run() override {
        m_recorder.record(0, "settled");
        delete this;
        return 0;
    }

private:
    Recorder& m_recorder;
};

// Returns once the worker of `channel` has run everything posted there before; false after 5 s.
inline bool settle(Recorder& recorder, const std::string& channel) {
    const size_t settled = recorder.count("settled");
    VYNDispatcher::instance()->dispatch(new Barrier(recorder, channel));
    return recorder.wait_for("settled", settled + 1);
}

// A login kind that records the parameter it was started with and ends.
class LoginProbe : public Transaction_Template<VYN_Param_Authenticate> {
public:
    static inline Recorder* recorder = nullptr;
    static inline std::mutex mutex;
    static inline std::vector<std::string> started;  // "user|authen|ip:port"

    std::string get_name() const override { return "LoginProbe"; }
    int check_state(LocalNode*) override { return SUCCESS; }
    int excute() override { return SUCCESS; }
    int run() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            const VYN_Param_Authenticate* p = get_param();
            started.push_back(p->get_user_name() + "|" + p->get_authen_msg() + "|" + p->get_ip() +
                              ":" + std::to_string(p->get_port()));
        }
        if (recorder) recorder->record(get_param()->get_transaction_id(), "login");
        delete this;
        return SUCCESS;
    }
    static Transaction* make() { return new LoginProbe(); }
};

}  // namespace enginetest
