/*
 * Imitates a poor network by dropping datagrams at random or sending them later from a timer.
 * sendto chooses between dropping, delaying and sending at once; a delayed copy is recorded in
 * m_pending until on_timeout sends it. Whoever removes the record owns the datagram and must
 * delete it, which settles the race between a timeout and a closing socket. A single instance
 * lives behind g_creation_mutex, and init has to run after the UDP socket was added to the
 * transport.
 */
#include "transport/VYNSimulator.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "Globals.h"
#include "ResultCode.h"
#include "comlib/ScopedLock.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

std::mutex g_creation_mutex;
VYNSimulator* g_simulator = nullptr;  // guarded by g_creation_mutex

}  // namespace

VYNSimulator::VYNSimulator() : VYNTimer("") {}

// Emptying m_pending first means a timeout that fires meanwhile finds no record and leaves the
// datagram to this loop, so it is not deleted twice.
VYNSimulator::~VYNSimulator() {
    // Cancel before freeing, so that the timer thread can no longer reach a record.
    for (auto& [datagram, id] : take_pending(-1)) {
        cancel(id, nullptr);
        delete datagram;
    }
}

VYNSimulator* VYNSimulator::instance() {
    std::lock_guard<std::mutex> lock(g_creation_mutex);
    if (g_simulator == nullptr) g_simulator = new VYNSimulator();
    return g_simulator;
}

bool VYNSimulator::exists() {
    std::lock_guard<std::mutex> lock(g_creation_mutex);
    return g_simulator != nullptr;
}

// Takes m_flag_mutex while holding g_creation_mutex, so code holding the flag mutex must not ask
// for the creation mutex.
VYNSimulator* VYNSimulator::enabled_instance() {
    std::lock_guard<std::mutex> lock(g_creation_mutex);
    return g_simulator != nullptr && g_simulator->is_enabled() ? g_simulator : nullptr;
}

// Delayed datagrams still waiting are discarded, not sent.
void VYNSimulator::release() {
    std::lock_guard<std::mutex> lock(g_creation_mutex);
    if (g_simulator == nullptr) return;
    g_simulator->m_log.debug("Send %d packet,loss %d packet.",
                            g_simulator->total_count() - g_simulator->lost_count(),
                            g_simulator->lost_count());
    delete g_simulator;
    g_simulator = nullptr;
}

// Drops the delayed datagrams of one socket. Descriptor numbers are reused, so a datagram left
// behind could go out through an unrelated socket opened later.
void VYNSimulator::forget_socket(int socket) {
    std::lock_guard<std::mutex> lock(g_creation_mutex);
    if (g_simulator == nullptr) return;
    VYNSimulator* self = g_simulator;
    // Keeps sendto out, which holds this mutex from recording a datagram until its timer id is
    // stored, so no record seen here still has the placeholder id 0. on_timeout must never take
    // this mutex, since cancel waits for it below.
    comLib::ScopedLock send_lock(self->m_send_mutex);
    for (auto& [datagram, id] : self->take_pending(socket)) {
        self->cancel(id, nullptr);  // waits for a send of it that is under way
        --self->m_queue_length;
        delete datagram;
    }
}

// Moves the matching records out, all of them for a negative socket. Callers cancel after
// m_pending_mutex is released; holding it would deadlock with a timeout that needs it while cancel
// waits.
std::vector<std::pair<VYNSimulator::DelayedDatagram*, int32_t>> VYNSimulator::take_pending(
    int socket) {
    std::vector<std::pair<DelayedDatagram*, int32_t>> taken;
    std::lock_guard<std::mutex> lock(m_pending_mutex);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (socket < 0 || it->first->socket == socket) {
            taken.emplace_back(it->first, it->second);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

int VYNSimulator::init(bool enable) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    SocketImplement* socket = g_transport.get_socket(UDP);
    // Without a UDP socket the enabled flag and local address stay as they were, yet the result is
    // SUCCESS.
    if (socket == nullptr) return SUCCESS;
    comLib::ScopedLock lock(m_flag_mutex);
    m_local_ip = socket->get_local_ip();
    m_enabled = enable;
    return SUCCESS;
}

bool VYNSimulator::is_enabled() const {
    comLib::ScopedLock lock(m_flag_mutex);
    return m_enabled;
}

int VYNSimulator::set_loss_rate(int percent) {
    if (percent < 0 || percent > 100) return INVALID_PARAM;
    m_loss_rate = percent;
    return SUCCESS;
}

int VYNSimulator::set_second_loss_rate(int percent) {
    if (percent < 0 || percent > 100) return INVALID_PARAM;
    m_second_loss_rate = percent;
    return SUCCESS;
}

// Negative delays become 0, and a delay of 0 makes sendto send at once.
void VYNSimulator::set_delays(int delay_ms, int second_delay_ms) {
    m_delay = delay_ms > 0 ? delay_ms : 0;
    m_second_delay = second_delay_ms > 0 ? second_delay_ms : 0;
}

bool VYNSimulator::drop_decision() const {
    const int rate = m_loss_rate.load();
    if (rate == 0) return false;
    const int x = std::rand() % 32768;
    // Maps x from 0..32767 to 1..100. At a rate of 1 only x up to 327 is dropped (327 * 100 /
    // 32768 is 0, 328 gives 1), which is 328 of 32768 values; at 100 everything is dropped.
    return x * 100 / 32768 + 1 <= rate;
}

uint32_t VYNSimulator::next_sequence() {
    static std::mutex mutex;
    static uint32_t counter = 0xFE000000u;
    std::lock_guard<std::mutex> lock(mutex);
    const uint32_t value = counter + 1;
    // The first number handed out is 0xFE000001. After 0xFEFFFFFE comes 0xFE000000, so 0xFEFFFFFF
    // is never returned.
    counter = value == 0xFEFFFFFFu ? 0xFE000000u : value;
    return counter;
}

// Reaching kCountWrap resets the counter and adds one to wraps. The two steps are not atomic
// together; they stay consistent because sendto calls this under m_send_mutex.
void VYNSimulator::count(std::atomic<int32_t>& counter, std::atomic<int32_t>& wraps) {
    if (counter.fetch_add(1) + 1 >= kCountWrap) {
        counter = 0;
        ++wraps;
    }
}

ssize_t VYNSimulator::sendto(int socket, const void* data, size_t length, int flags,
                             const sockaddr* to, socklen_t to_length) {
    comLib::ScopedLock lock(m_send_mutex);
    m_log.debug("Calling simulator sendto,packet length:%d", static_cast<int>(length));
    bool enabled = false;
    std::string local_ip;
    {
        comLib::ScopedLock flag_lock(m_flag_mutex);
        enabled = m_enabled;
        local_ip = m_local_ip;
    }
    const bool ipv4 = to != nullptr && to_length >= static_cast<socklen_t>(sizeof(sockaddr_in)) &&
                      to->sa_family == AF_INET;
    sockaddr_in destination{};
    char ip[INET_ADDRSTRLEN] = {};
    if (ipv4) {
        std::memcpy(&destination, to, sizeof destination);
        inet_ntop(AF_INET, &destination.sin_addr, ip, sizeof ip);
    }
    const bool own = ipv4 && (local_ip == ip || std::strcmp(ip, "127.0.0.1") == 0);
    ssize_t result = 0;
    if (!enabled) {
        result = INVALID_STATE;
    } else if (!own && drop_decision()) {
        count(m_lost, m_lost_wraps);
        m_log.debug("Discard a packet,current loss %d", m_lost.load());
    } else if (const int delay = m_delay.load(); delay != 0 && ipv4) {
        const char* bytes = static_cast<const char*>(data);
        // Data and address are copied because the caller's buffers may be gone when the timer
        // fires.
        auto* datagram = new DelayedDatagram{socket, std::vector<char>(bytes, bytes + length),
                                             flags, destination, next_sequence()};
        {
            std::lock_guard<std::mutex> pending_lock(m_pending_mutex);
            // Recorded before scheduling: the timer may fire before schedule returns, and
            // on_timeout would ignore a datagram without a record. The id 0 is a placeholder until
            // the real one is known.
            m_pending.emplace(datagram, 0);
        }
        const int32_t queued = ++m_queue_length;
        const int32_t id = schedule(this, delay, datagram, false);
        if (id > 0) {
            std::lock_guard<std::mutex> pending_lock(m_pending_mutex);
            auto it = m_pending.find(datagram);  // absent when it has already been sent
            if (it != m_pending.end()) it->second = id;
            m_log.debug("[SeqNo=0x%08x] Will delay %d ms,add a timer,queue length:%d",
                        datagram->sequence, delay, queued);
        } else {
            {
                std::lock_guard<std::mutex> pending_lock(m_pending_mutex);
                // No timer will take this datagram, so its record is withdrawn and the queue
                // length put back before it is freed. The caller's own buffer is then sent
                // directly.
                m_pending.erase(datagram);
            }
            --m_queue_length;
            delete datagram;
            m_log.error("No timer for a delayed packet,sent at once");
            result = ::sendto(socket, data, length, flags, to, to_length);
        }
    } else {
        result = ::sendto(socket, data, length, flags, to, to_length);
    }
    if (!own) {
        count(m_total, m_total_wraps);
        m_log.debug("Total packet %d", m_total.load());
    }
    return result;
}

int VYNSimulator::on_timeout(const TimeValue&, void* arg) {
    if (arg == nullptr) return -1;
    auto* datagram = static_cast<DelayedDatagram*>(arg);
    {
        std::lock_guard<std::mutex> lock(m_pending_mutex);
        // Only the pointer value is used for the lookup. The datagram must not be read before this
        // succeeds, because another thread may have freed it.
        if (m_pending.erase(datagram) == 0) return 0;  // its socket is closing; not ours to send
    }
    // Sent without m_pending_mutex, so new datagrams can be recorded during the system call.
    const ssize_t result =
        ::sendto(datagram->socket, datagram->data.data(), datagram->data.size(), datagram->flags,
                 reinterpret_cast<const sockaddr*>(&datagram->to), sizeof datagram->to);
    // Saved before logging, which could change errno.
    const int error = errno;
    const int32_t queued = --m_queue_length;
    m_log.debug("[SeqNo=0x%08x] Send a data with return %d,queue length:%d", datagram->sequence,
                static_cast<int>(result), queued);
    if (result < 0) m_log.error("send error %d", error);
    delete datagram;
    return 0;
}

}  // namespace VYNFramework
