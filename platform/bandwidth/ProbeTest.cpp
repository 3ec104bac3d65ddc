/*
 * Runs one bandwidth test on its own thread: it paces data to a server at a set bit rate, asks the
 * server what arrived and turns the answer into a report. Run measures first, then Deliver holds
 * the report back until Release. Measure does the UDP test itself and hands a TCP test to
 * MeasureTcp. Stop sets a flag the loops check and signals the descriptor that their waits poll
 * beside the socket, so a stop cuts a wait short.
 */
#include "platform/bandwidth/ProbeTest.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/bandwidth/ProbeCodec.h"
#include "platform/bandwidth/ProbeStats.h"

namespace lumavo::bandwidth {
namespace {

// Lower bound for the UDP summary wait and for the TCP connect and answer waits: a scaled second
// of 40 ms still waits 500 ms.
constexpr int kSummaryFloorMs = 500;

// Steady time, so that setting the wall clock can't disturb the pacing or the round trips. Data
// datagrams carry this value as send_time_us, and receive subtracts the echoed value from a new
// reading.
int64_t probe_now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ProbeReport failed_report(int id, const char* why) {
    ProbeReport report;
    report.test_id = id;
    report.error = why;
    return report;
}

// Waits up to `wait_us` for the socket (for `events`) or the wake descriptor; true when the
// socket is ready.
bool wait_ready(int fd, int wake_fd, int64_t wait_us, short events) {
    pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
    // A deadline that has just passed gives a negative wait, which ppoll would reject; zero makes
    // it a plain check.
    if (wait_us < 0) wait_us = 0;
    // 1250000 us becomes 1 s and 250000000 ns.
    timespec limit{static_cast<time_t>(wait_us / 1000000), static_cast<long>(wait_us % 1000000) * 1000};
    // A timeout and an interrupted call look the same to the callers, which check the clock and
    // the stop flag again.
    if (ppoll(fds, 2, &limit, nullptr) <= 0) return false;
    // An error or hang-up counts as ready, so that the caller's next socket call meets it. A
    // wake-up alone gives false.
    return (fds[0].revents & (events | POLLERR | POLLHUP)) != 0;
}

bool wait_readable(int fd, int wake_fd, int64_t wait_us) {
    return wait_ready(fd, wake_fd, wait_us, POLLIN);
}

}  // namespace

ProbeTest::ProbeTest(int id, ProbeParams params, int second_ms, ProbeReportFn report)
    : m_id(id), m_params(std::move(params)), m_second_ms(second_ms), m_report(std::move(report)) {}

// Release must come before Join: a thread still held in Deliver would otherwise never end. The
// report function can therefore still run while the destructor waits.
ProbeTest::~ProbeTest() {
    Stop();
    Release();
    Join();
}

void ProbeTest::Start() { m_thread = std::thread([this] { Run(); }); }

void ProbeTest::Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = true;
    m_released_cv.notify_all();
}

void ProbeTest::Stop() {
    // The flag is set before the signal, so a loop that wakes up sees it. The descriptor is not
    // drained in this class and stays readable, which makes later waits return at once too.
    m_stop.store(true);
    m_wake.Signal();
}

void ProbeTest::Join() {
    // A thread can't join itself, so a call made from the report function returns without waiting.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void ProbeTest::Run() {
    const ProbeReport report = Measure();
    Deliver(report);
    // Set only after the report function has returned, so Finished() also means that the report is
    // out.
    m_finished.store(true);
}

void ProbeTest::Deliver(const ProbeReport& report) {
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // The predicate covers a Release that came before this wait. The lock is dropped before
        // m_report runs, so the report function may take as long as it needs without blocking
        // Release.
        m_released_cv.wait(guard, [this] { return m_released; });
    }
    if (m_report) m_report(report);
}

ProbeReport ProbeTest::Measure() {
    sockaddr_in server{};
    if (!MakeAddress(m_params.server_ip, m_params.server_port, &server))
        return failed_report(m_id, "bad server address");
    if (m_params.tcp) return MeasureTcp(server);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return failed_report(m_id, "no socket");
    // A connected socket takes datagrams from the server's address only.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) != 0) {
        close(fd);
        return failed_report(m_id, "cannot reach the server");
    }
    const size_t length = std::clamp<size_t>(static_cast<size_t>(m_params.length),
                                             kProbeHeaderSize, kProbeMaxDatagram);
    const double rate = m_params.kbit * 1024.0 / 8.0;  // bytes per real second
    // Spacing of the datagrams: 800 kbit is 102400 bytes per second, so 500-byte datagrams go out
    // every 4882 us. The rate must be above zero; the lower bound of 1 keeps `next` moving at very
    // high rates.
    const auto interval_us =
        std::max<int64_t>(static_cast<int64_t>(static_cast<double>(length) * 1e6 / rate), 1);
    // The time scale shortens the test but not the rate: 5 seconds at 200 ms each last one real
    // second, about 205 datagrams at the spacing above.
    const int64_t duration_us = static_cast<int64_t>(m_params.seconds) * m_second_ms * 1000;
    std::vector<uint8_t> buffer(kProbeMaxDatagram);
    ProbeStats stats;
    ProbeDatagram summary;
    bool summarised = false;

    // Empties the socket's queue, skipping malformed datagrams and those with another test's id.
    // It shares `buffer` with the sending code, which therefore encodes anew before each send.
    auto receive = [&](bool after_end) {
        for (;;) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) return;
            ProbeDatagram in;
            if (!DecodeProbe(buffer.data(), static_cast<size_t>(n), &in)) continue;
            if (in.test_id != static_cast<uint32_t>(m_id)) continue;
            if (in.type == ProbeType::kEcho) {
                stats.OnEcho(in.sequence, probe_now_us() - static_cast<int64_t>(in.send_time_us),
                             after_end);
            } else if (in.type == ProbeType::kSummary) {
                summary = in;
                summarised = true;
            }
        }
    };

    const int64_t start = probe_now_us();
    const int64_t end = start + duration_us;
    int64_t next = start;
    uint32_t sent = 0;
    while (!m_stop.load()) {
        int64_t now = probe_now_us();
        if (now >= end) break;
        // `next` advances by whole intervals rather than from the current time, so a late wake-up
        // is made good by a burst and the mean rate holds. Waking 10000 us late at a spacing of
        // 4882 us sends the datagrams due at 0, 4882 and 9764.
        while (now >= next && now < end) {
            ProbeDatagram data;
            data.test_id = static_cast<uint32_t>(m_id);
            data.sequence = sent;
            data.send_time_us = static_cast<uint64_t>(now);
            EncodeProbe(data, buffer.data(), buffer.size(), length);
            // Neither `sent` nor `next` has moved yet, so the retry uses the same sequence number
            // and leaves no gap that would count as loss.
            if (send(fd, buffer.data(), length, 0) < 0) break;  // full: try at the next wake
            ++sent;
            next += interval_us;
            now = probe_now_us();
        }
        if (wait_readable(fd, m_wake.fd(), std::min(next, end) - probe_now_us())) receive(false);
    }
    // Taken before the wait for the summary, so that the wait doesn't lower the rate.
    const double sent_seconds = static_cast<double>(probe_now_us() - start) / 1e6;

    // The end and its summary: resent every quarter of the wait, which is one second of the time
    // scale but never under kSummaryFloorMs of real time (a slow path must still answer).
    const int64_t answer_wait_us = static_cast<int64_t>(std::max(m_second_ms, kSummaryFloorMs)) * 1000;
    const int64_t answer_end = probe_now_us() + answer_wait_us;
    // Zero is already past on the steady clock, so the first end datagram goes out at once.
    int64_t resend = 0;
    while (!m_stop.load() && !summarised) {
        const int64_t now = probe_now_us();
        if (now >= answer_end) break;
        if (now >= resend) {
            ProbeDatagram finish;
            finish.type = ProbeType::kEnd;
            finish.test_id = static_cast<uint32_t>(m_id);
            finish.sequence = sent;
            // Padded to the size of a summary, because the responder gives no answer to an end
            // datagram shorter than the summary it would send back.
            EncodeProbe(finish, buffer.data(), buffer.size(), kProbeSummarySize);
            send(fd, buffer.data(), kProbeSummarySize, 0);
            resend = now + answer_wait_us / 4;
        }
        if (wait_readable(fd, m_wake.fd(), std::min(resend, answer_end) - probe_now_us()))
            receive(true);
    }
    close(fd);
    // A stop wins even over a summary that has already arrived, so a stopped test reports no
    // partial figures.
    if (m_stop.load()) return failed_report(m_id, "test stopped");
    if (!summarised) return failed_report(m_id, "no answer from the server");

    ProbeReport report;
    report.test_id = m_id;
    report.interval_end = m_params.seconds;
    // Duplicates on the way could make the server count more than was sent; without the cap the
    // unsigned subtraction below would wrap. With 200 sent and 150 counted, 50 are lost, a rate of
    // 25 %.
    const uint32_t received = std::min(summary.count, sent);
    const uint64_t bytes = std::min<uint64_t>(summary.bytes, static_cast<uint64_t>(sent) * length);
    report.total = static_cast<int>(sent);
    report.lost = static_cast<int>(sent - received);
    report.loss_rate = sent == 0 ? 0.0 : report.lost * 100.0 / sent;
    report.delay = stats.delay_ms();
    report.jitter = stats.jitter_ms();
    report.late = stats.late();
    report.late_rate = sent == 0 ? 0.0 : stats.late() * 100.0 / sent;
    // Capped to fit an int; bytes_text carries the uncapped number.
    report.total_length = static_cast<int>(std::min<uint64_t>(bytes, 0x7fffffff));
    const auto per_second =
        sent_seconds > 0 ? static_cast<uint64_t>(static_cast<double>(bytes) / sent_seconds) : 0;
    report.bytes_text = std::to_string(bytes) + " Bytes";
    report.rate_text = std::to_string(per_second) + " Bytes/sec";
    return report;
}

ProbeReport ProbeTest::MeasureTcp(const sockaddr_in& server) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return failed_report(m_id, "no socket");
    const int64_t connect_wait_us = static_cast<int64_t>(std::max(m_second_ms, kSummaryFloorMs)) * 1000;
    int error = 0;
    socklen_t error_length = sizeof(error);
    // A non-blocking connect normally reports EINPROGRESS and finishes later. The socket turns
    // writable on failure as well as on success, so SO_ERROR has to tell them apart.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) != 0 &&
        (errno != EINPROGRESS || !wait_ready(fd, m_wake.fd(), connect_wait_us, POLLOUT) ||
         getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_length) != 0 || error != 0)) {
        close(fd);
        // Stop also ends the connect wait early, so the flag decides which error is reported.
        return failed_report(m_id, m_stop.load() ? "test stopped" : "cannot reach the server");
    }
    const size_t length = std::clamp<size_t>(static_cast<size_t>(m_params.length), 1, kProbeMaxDatagram);
    const double rate = m_params.kbit * 1024.0 / 8.0;
    const auto interval_us =
        std::max<int64_t>(static_cast<int64_t>(static_cast<double>(length) * 1e6 / rate), 1);
    const int64_t start = probe_now_us();
    const int64_t end = start + static_cast<int64_t>(m_params.seconds) * m_second_ms * 1000;
    std::vector<uint8_t> chunk(length, 0x5a);
    uint64_t sent_bytes = 0;
    uint32_t chunks = 0;
    int64_t next = start;
    size_t offset = 0;  // bytes of the current chunk already sent
    while (!m_stop.load() && probe_now_us() < end) {
        // Pauses only between chunks; a partly sent chunk is finished without waiting for the next
        // slot.
        if (probe_now_us() < next && offset == 0) {
            // poll ignores a negative descriptor, so only the time or a wake-up ends this pause.
            wait_readable(-1, m_wake.fd(), next - probe_now_us());
            continue;
        }
        // Without MSG_NOSIGNAL, a connection closed by the server would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t n = send(fd, chunk.data() + offset, length - offset, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) break;
            // The send buffer is full: waits for room, but not past the end of the test.
            wait_ready(fd, m_wake.fd(), end - probe_now_us(), POLLOUT);
            continue;
        }
        sent_bytes += static_cast<uint64_t>(n);
        offset += static_cast<size_t>(n);
        if (offset == length) {
            offset = 0;
            ++chunks;
            next += interval_us;
        }
    }
    const double sent_seconds = static_cast<double>(probe_now_us() - start) / 1e6;
    // Closes only the sending side: the server sees the end of the data, and its count can still
    // come back.
    shutdown(fd, SHUT_WR);
    uint8_t count[8];
    size_t got = 0;
    const int64_t answer_end = probe_now_us() + connect_wait_us;
    // The 8 bytes may arrive in pieces, so `got` adds them up until all are in, the time is over
    // or the connection ends.
    while (!m_stop.load() && got < sizeof(count) && probe_now_us() < answer_end) {
        if (!wait_readable(fd, m_wake.fd(), answer_end - probe_now_us())) continue;
        const ssize_t n = recv(fd, count + got, sizeof(count) - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (m_stop.load()) return failed_report(m_id, "test stopped");
    if (got < sizeof(count)) return failed_report(m_id, "no answer from the server");
    uint64_t received = 0;
    // The count is in network order, highest byte first: final bytes 01 00 after six zeros give
    // 256.
    for (uint8_t byte : count) received = (received << 8) | byte;
    received = std::min(received, sent_bytes);
    ProbeReport report;
    report.test_id = m_id;
    report.interval_end = m_params.seconds;
    // Whole chunks only; a chunk cut off by the end of the test adds to the bytes but not to this
    // count.
    report.total = static_cast<int>(chunks);
    report.total_length = static_cast<int>(std::min<uint64_t>(received, 0x7fffffff));
    const auto per_second =
        sent_seconds > 0 ? static_cast<uint64_t>(static_cast<double>(received) / sent_seconds) : 0;
    report.bytes_text = std::to_string(received) + " Bytes";
    report.rate_text = std::to_string(per_second) + " Bytes/sec";
    return report;
}

}  // namespace lumavo::bandwidth
