// The client's clock and its once-a-second housekeeping: keep-alives, reboot and self-check.
#include "Globals.h"
#include "comlib/ScopedLock.h"
#include "node/Client.h"
#include "src/sys/TimeOfDay.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

// Only whole seconds are added, so tv_usec stays in its range and needs no carry.
timeval plus_seconds(timeval t, int seconds) {
    t.tv_sec += seconds;
    return t;
}

bool not_later(const timeval& a, const timeval& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec <= b.tv_usec);
}

}  // namespace

// An installed clock runs with m_clock_lock held, so it must not call now() or set_clock() itself:
// std::mutex is not recursive.
timeval Client::now() const {
    {
        std::lock_guard<std::mutex> lock(m_clock_lock);
        if (m_clock) return m_clock();
    }
    timeval t{};
    vyn_monotonic_time(&t);
    return t;
}

// A deadline equal to the current time already counts as expired.
bool Client::is_expired(const timeval& deadline) const {
    return not_later(deadline, now());
}

// The inner scope frees m_clock_lock before reset_deadlines, whose call to now() locks it again.
// The deadlines are rebuilt because those set under the previous clock mean nothing on the new
// one.
void Client::set_clock(Clock clock) {
    {
        std::lock_guard<std::mutex> lock(m_clock_lock);
        m_clock = std::move(clock);
    }
    reset_deadlines();
}

void Client::reset_deadlines() {
    const timeval t = now();
    std::lock_guard<std::mutex> lock(m_timer_lock);
    m_tick = plus_seconds(t, kTickInterval);
    m_reboot = plus_seconds(t, kRebootInterval);
    m_self_check = plus_seconds(t, kSelfCheckInterval);
}

void Client::next_keepalive(timeval& deadline) {
    // The remainder spreads the deadlines from the base up to base + kKeepaliveSpread - 1 seconds;
    // with a base of 10, a remainder of 3 gives 13.
    const int seconds = static_cast<int>(m_random() % kKeepaliveSpread) + m_keepalive_base;
    deadline = plus_seconds(now(), seconds);
    log(5, "Next keep-alive interval %d", seconds);
}

// Returns early until m_tick is due, so it may be called more often than the interval.
// m_timer_lock is held throughout and m_cp_lock is taken inside it; code taking both must keep
// that order.
int Client::on_timer() {
    std::lock_guard<std::mutex> lock(m_timer_lock);
    if (!is_expired(m_tick)) return SUCCESS;
    const int state = get_state();
    if (state == PCONNECTED) {
        comLib::ScopedLock cp_lock(m_cp_lock);
        for (Internalpeerinfo& entry : m_cps) {
            if (!entry.connected || !is_expired(entry.keepalive_deadline)) continue;
            std::string ip;
            uint16_t port = 0;
            if (preferred_address(entry.info, &ip, &port)) {
                log(9, "Time to send keep-alive to %s:%d", ip.c_str(), port);
                start_keep_alive(ip, port, false);
            }
            // Renewed even when no address was found, so such an entry waits a full interval
            // instead of being retried at each tick.
            next_keepalive(entry.keepalive_deadline);
        }
    } else if (state == INITIAL && is_expired(m_reboot)) {
        log(9, "Rebooting...");
        store_state(PBOOTSTRAP);
        set_reboot_flag(1);
        set_authenticated(false);
        clear_cp_list();
        start_bootstrap(get_bootstrap_ip(), get_bootstrap_port());
        m_reboot = plus_seconds(now(), kRebootInterval);
    }
    if (is_expired(m_self_check)) {
        self_check();
        m_self_check = plus_seconds(now(), kSelfCheckInterval);
    }
    // Counted from the present, not from the old deadline, so a long stall leads to one pass
    // rather than a burst of catch-up ticks.
    m_tick = plus_seconds(now(), kTickInterval);
    return SUCCESS;
}

// Sends a keep-alive to the node's own UDP address, marked as a self-check. Without a UDP socket
// it reports FATAL_ERROR.
int Client::self_check() {
    log(9, "Self-checking");
    SocketImplement* socket = g_transport.get_socket(UDP);
    if (socket != nullptr) {
        start_keep_alive(socket->get_local_ip(), socket->get_local_port(), true);
        return SUCCESS;
    }
    report_error(FATAL_ERROR);
    log(0, "Self-checking failed");
    return SOCKET_ERROR;
}

}  // namespace VYNFramework
