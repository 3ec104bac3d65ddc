/*
 * Serves bandwidth probes on one UDP socket and spoils the traffic as the RelayShape asks. Run, on
 * the object's own thread, sleeps until a datagram, a wake-up or the next due answer. Take drops
 * or admits a datagram, lets m_responder build the answer and queues it in m_due, from which
 * SendDue sends it once its time has come. The queue, buckets and random generator belong to that
 * thread and need no lock; the responder and m_ended are shared with Served and WaitEnds under
 * m_lock.
 */
#include "testing/relay/RelayDouble.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/bandwidth/ProbeCodec.h"

namespace lumavo::doubles {

using lumavo::bandwidth::DecodeProbe;
using lumavo::bandwidth::ProbeDatagram;
using lumavo::bandwidth::ProbeType;

RelayDouble::RelayDouble(std::string ip, RelayShape shape)
    : m_ip(std::move(ip)), m_shape(shape) {
    m_fd = lumavo::bandwidth::BindUdp(m_ip, 0);
    if (m_fd < 0) return;
    m_port = lumavo::bandwidth::BoundPort(m_fd);
    // Started last, when the socket and every member Run uses are set up.
    m_thread = std::thread([this] { Run(); });
}

RelayDouble::~RelayDouble() {
    if (m_fd < 0) return;
    // Wake, join, close, in this order: the socket must outlive the thread that polls it.
    m_wake.Signal();
    m_thread.join();
    close(m_fd);
}

std::string RelayDouble::PublishedItem(const std::string& domain, const std::string& isp,
                                       int service_port) const {
    // Only the probe port is bound here; service_port is just written into the text.
    return "{\"value\":\"udp:" + m_ip + ":" + std::to_string(service_port) +
           "\",\"load_info\":{\"iperfipport\":\"" + m_ip + ":" + std::to_string(m_port) +
           "\",\"domain\":\"" + domain + "\",\"isp\":\"" + isp + "\"}}";
}

std::vector<RelayServedTest> RelayDouble::Served() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<RelayServedTest> out;
    for (const auto& [key, served] : m_responder.served())
        out.push_back({key.first, key.second, served.count, served.bytes});
    return out;
}

bool RelayDouble::WaitEnds(size_t tests, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(m_lock);
    // The condition is checked before sleeping, so ends that came before the call count.
    return m_changed.wait_for(guard, timeout, [&] { return m_ended.size() >= tests; });
}

void RelayDouble::Run() {
    std::vector<uint8_t> buffer(lumavo::bandwidth::kProbeMaxDatagram);
    for (;;) {
        // With nothing queued, poll waits without limit.
        int wait_ms = -1;
        if (!m_due.empty()) {
            const auto first = std::min_element(m_due.begin(), m_due.end(), [](auto& a, auto& b) {
                return a.when < b.when;
            });
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                first->when - Clock::now());
            // An overdue answer gives a negative rest, which poll would take as "wait forever",
            // hence the floor of 0.
            wait_ms = static_cast<int>(std::max<int64_t>(left.count(), 0));
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake.fd(), POLLIN, 0}};
        poll(fds, 2, wait_ms);
        if (fds[1].revents & POLLIN) return;
        if (fds[0].revents & POLLIN) {
            // Empties the socket, ending when recvfrom fails. This needs a non-blocking m_fd;
            // otherwise SendDue would be held up.
            for (;;) {
                sockaddr_in from{};
                socklen_t length = sizeof(from);
                const ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &length);
                if (n < 0) break;
                Take(from, buffer.data(), static_cast<size_t>(n));
            }
        }
        SendDue();
    }
}

void RelayDouble::Take(const sockaddr_in& from, const uint8_t* data, size_t size) {
    if (m_shape.silent) return;
    ProbeDatagram in;
    if (!DecodeProbe(data, size, &in)) return;
    if (in.type == ProbeType::kData) {
        // The remainder is 0..99, so a loss of 5 drops the values 0 to 4. Loss and cap come before
        // the responder, whose counts thus hold only data that got through; other datagram types
        // pass both.
        if (m_shape.loss_percent > 0 &&
            static_cast<int>(m_random() % 100) < m_shape.loss_percent)
            return;
        if (!Admit({lumavo::bandwidth::AddressText(from), in.test_id}, size)) return;
    }
    std::vector<uint8_t> answer;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        answer = m_responder.OnDatagram(lumavo::bandwidth::AddressText(from), data, size);
        // A repeated end datagram counts once, as WaitEnds counts different tests.
        if (in.type == ProbeType::kEnd &&
            std::find(m_ended.begin(), m_ended.end(), in.test_id) == m_ended.end()) {
            m_ended.push_back(in.test_id);
            m_changed.notify_all();
        }
    }
    if (answer.empty()) return;
    int extra = m_shape.delay_ms;
    // A delay of 20 with a jitter of 5 gives 20 to 25 ms, so answers may leave in another order
    // than their probes came.
    if (m_shape.jitter_ms > 0) extra += static_cast<int>(m_random() % (m_shape.jitter_ms + 1));
    m_due.push_back({Clock::now() + std::chrono::milliseconds(extra), std::move(answer), from});
}

// A test that follows a saturating one at once is not charged with the earlier test's bytes.
bool RelayDouble::Admit(const ProbeKey& test, size_t size) {
    if (m_shape.cap_kbit <= 0) return true;
    const double rate = m_shape.cap_kbit * 1024.0 / 8.0;
    const auto now = Clock::now();
    auto [bucket, fresh] = m_buckets.try_emplace(test);
    if (fresh) bucket->second.start = now;
    const double elapsed = std::chrono::duration<double>(now - bucket->second.start).count();
    // For a cap of 1000 the rate is 128,000 bytes a second. The 2% allowance is 2,560 bytes, so
    // 66,560 may have passed after half a second. The maximum with size lets a test's first
    // datagram through even under a tiny cap.
    const double allowed = rate * elapsed + std::max(rate * 0.02, static_cast<double>(size));
    if (bucket->second.taken + static_cast<double>(size) > allowed) return false;
    bucket->second.taken += static_cast<double>(size);
    return true;
}

void RelayDouble::SendDue() {
    const auto now = Clock::now();
    for (auto it = m_due.begin(); it != m_due.end();) {
        if (it->when <= now) {
            sendto(m_fd, it->bytes.data(), it->bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&it->to), sizeof(it->to));
            it = m_due.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace lumavo::doubles
