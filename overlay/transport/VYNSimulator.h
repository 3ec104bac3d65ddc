// VYNSimulator: drops and delays the UDP socket's datagrams to imitate a bad network.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "comlib/Mutex.h"
#include "log/Logger.h"
#include "timer/VYNTimer.h"
#include "timer/VYNTimerTask.h"

namespace VYNFramework {

// The process-wide simulator. It exists from framework start and stays disabled until init
// enables it; while enabled, the UDP socket sends every datagram through sendto. Datagrams to the
// local ip or to "127.0.0.1" are never dropped nor counted. A delayed datagram is kept whole and
// sent by the simulator's own timer thread; the datagrams still pending for a socket are dropped
// when that socket closes, and those pending at deletion are freed unsent.
//
// Threads: sendto runs on the sending threads under the send mutex (taken before the timer's
// queue lock); on_timeout runs on the timer thread under the queue lock. The settings are single
// atomics written by the application and read by the senders.
class VYNSimulator : public VYNTimerTask, public VYNTimer {
public:
    static constexpr int32_t kCountWrap = 0x0F000000;

    // The singleton, created on first use (disabled, every setting 0).
    static VYNSimulator* instance();
    // Whether the singleton exists.
    static bool exists();
    // The singleton when it exists and is enabled, else null; never creates it.
    static VYNSimulator* enabled_instance();
    // Logs the final counts and deletes the singleton (its thread stopped first by the owner).
    static void release();
    // Drops the delayed datagrams pending for `socket`, if the singleton exists. Called before
    // the socket closes; when it returns, none of them is being sent either.
    static void forget_socket(int socket);

    ~VYNSimulator() override;

    // Seeds the loss decision with the time; with a UDP socket in the transport, takes its local
    // ip and stores `enable`. SUCCESS in every case.
    int init(bool enable);
    bool is_enabled() const;

    // INVALID_PARAM outside 0..100 (nothing stored).
    int set_loss_rate(int percent);
    int set_second_loss_rate(int percent);
    int loss_rate() const { return m_loss_rate.load(); }
    int second_loss_rate() const { return m_second_loss_rate.load(); }
    // Values below 0 are stored as 0. The second delay is only kept for the application.
    void set_delays(int delay_ms, int second_delay_ms);
    int delay() const { return m_delay.load(); }
    int second_delay() const { return m_second_delay.load(); }

    // Datagrams counted (those not to the node itself) and dropped since creation.
    int32_t total_count() const { return m_total.load(); }
    int32_t lost_count() const { return m_lost.load(); }
    // Delayed datagrams scheduled and not yet sent.
    int32_t queue_length() const { return m_queue_length.load(); }

    // Like the system's sendto: 0 for a dropped or delayed datagram, INVALID_STATE when disabled,
    // else the system's result.
    ssize_t sendto(int socket, const void* data, size_t length, int flags, const sockaddr* to,
                   socklen_t to_length);

    // Sends one delayed datagram (arg) unless its socket has closed meanwhile; -1 without one.
    int on_timeout(const TimeValue& now, void* arg) override;

private:
    struct DelayedDatagram {
        int socket;
        std::vector<char> data;
        int flags;
        sockaddr_in to;
        uint32_t sequence;
    };

    VYNSimulator();
    bool drop_decision() const;
    static uint32_t next_sequence();
    static void count(std::atomic<int32_t>& counter, std::atomic<int32_t>& wraps);
    // Removes the pending entries of `socket` and returns them with their timer ids.
    std::vector<std::pair<DelayedDatagram*, int32_t>> take_pending(int socket);

    std::atomic<int> m_loss_rate{0};
    std::atomic<int> m_second_loss_rate{0};
    std::atomic<int32_t> m_total{0};
    std::atomic<int32_t> m_lost{0};
    std::atomic<int32_t> m_total_wraps{0};
    std::atomic<int32_t> m_lost_wraps{0};
    std::string m_local_ip;  // guarded by m_flag_mutex
    Logger m_log{"VYNSimulator"};
    comLib::Mutex m_send_mutex;  // serialises sendto and forget_socket
    std::atomic<int> m_delay{0};
    std::atomic<int> m_second_delay{0};
    std::atomic<int32_t> m_queue_length{0};
    bool m_enabled = false;  // guarded by m_flag_mutex
    mutable comLib::Mutex m_flag_mutex;
    // Delayed datagrams not yet sent, owned here, with their timer ids (0 until known).
    std::unordered_map<DelayedDatagram*, int32_t> m_pending;  // guarded by m_pending_mutex
    std::mutex m_pending_mutex;  // innermost lock: taken under the send mutex or the queue lock
};

}  // namespace VYNFramework
