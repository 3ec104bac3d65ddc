// Client: the library's one overlay client node, a static object built at library load.
//
// Placeholder until the client node is built: the life-cycle states and locks, the log set-up
// and banner, and the settings the framework start and the time-out exports use. Same names as
// the client.
#pragma once

#include <atomic>

#include "ResultCode.h"
#include "comlib/Mutex.h"
#include "log/Log.h"
#include "log/Logger.h"

namespace VYNFramework {

class Client {
public:
    static constexpr int kDefaultKeepaliveIntervalBase = 25;

    int get_init_state() const { return m_init_state; }
    void set_init_state(int state) {
        m_init_state = state;
        m_log.trace("Init state set to %s", init_state_name(state));
    }
    int get_join_state() const { return m_join_state; }
    void set_join_state(int state) {
        m_join_state = state;
        m_log.trace("Join state set to %s", join_state_name(state));
    }
    // Held for the whole of the framework start and stop (recursive).
    comLib::Mutex& get_init_lock() { return m_init_lock; }
    // Held for the whole of a join, try-join and leave (recursive).
    comLib::Mutex& get_api_lock() { return m_api_lock; }

    // Applies the application's log configuration and names the node's logger.
    void set_log_config(const LogConf& conf) {
        log_configure(conf);
        m_log.set_name("Client");
    }
    void print_banner() {
        const char* stars = "*******************************************";
        m_log.trace("%s", stars);
        m_log.trace(" Lumavo overlay client");
        m_log.trace(" Name       : %s", "VYNClient");
        m_log.trace(" Version    : %s", "2.1.2.0");
        m_log.trace(" Svn number : %s", "1487:6651");
        m_log.trace(" Build time : %s", __DATE__ " " __TIME__);
        m_log.trace(" Bulit by   : %s", "lumavo");
        m_log.trace(" Bulit on   : %s", "");
        m_log.trace(" Svn URL    : %s", "URL:");
        m_log.trace("%s", stars);
        m_log.trace("----------  VYNClient starting  -----------");
    }
    // Peer initialisation: the node starts bootstrapping.
    void init() { set_state(PBOOTSTRAP); }
    void set_state(int state) {
        m_state = state;
        m_log.trace("Set state to %s", node_state_name(state));
    }
    int get_state() const { return m_state; }

    void set_transaction_timer_mode(int mode) {
        m_timer_mode = mode;
        m_log.trace("Transaction timer mode set to %s", timer_mode_name(mode));
    }
    int get_transaction_timer_mode() const { return m_timer_mode; }
    void set_transaction_retransmit_mode(int mode) {
        m_retransmit_mode = mode;
        m_log.trace("Transaction retransmit mode set to %s", retransmit_mode_name(mode));
    }
    int get_transaction_retransmit_mode() const { return m_retransmit_mode; }
    // Seconds; values below 1 give INVALID_PARAM and keep the old one.
    int set_keepalive_interval_base(int seconds) {
        if (seconds < 1) return INVALID_PARAM;
        m_keepalive_base = seconds;
        m_log.trace("Keep-alive interval base set to %ds", seconds);
        return SUCCESS;
    }
    int get_keepalive_interval_base() const { return m_keepalive_base; }

private:
    std::atomic<int> m_init_state{IS_NOTINITIALIZED};
    std::atomic<int> m_join_state{JS_NOT_JOINED};
    std::atomic<int> m_state{INITIAL};
    std::atomic<int> m_timer_mode{STEP};
    std::atomic<int> m_retransmit_mode{FLOOD};
    std::atomic<int> m_keepalive_base{kDefaultKeepaliveIntervalBase};
    comLib::Mutex m_init_lock;
    comLib::Mutex m_api_lock;
    Logger m_log{"Client"};
};

// The client node.
inline Client g_client;

}  // namespace VYNFramework
