// ProbeTest: one client UDP test on a thread of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/bandwidth/ProbeReport.h"
#include "platform/bandwidth/ProbeSocket.h"

namespace lumavo::bandwidth {

using ProbeReportFn = std::function<void(const ProbeReport&)>;

// The thread paces data datagrams to the server, takes echoes (only from the server's address,
// only with this test's id), ends with an end datagram and waits up to one second of the time
// scale (at least 500 real ms) for the summary. It calls the report function exactly once, after Release, also when
// stopped or unanswered (then with an error text and zero counts). Stop only signals; Join waits.
class ProbeTest {
public:
    ProbeTest(int id, ProbeParams params, int second_ms, ProbeReportFn report);
    ~ProbeTest();
    ProbeTest(const ProbeTest&) = delete;
    ProbeTest& operator=(const ProbeTest&) = delete;

    void Start();
    // Lets the report go out (the starter has handed the id on).
    void Release();
    void Stop();
    bool Finished() const { return m_finished.load(); }
    void Join();

private:
    void Run();
    ProbeReport Measure();
    ProbeReport MeasureTcp(const sockaddr_in& server);
    void Deliver(const ProbeReport& report);

    const int m_id;
    const ProbeParams m_params;
    const int m_second_ms;
    ProbeReportFn m_report;
    WakeFd m_wake;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_lock;
    std::condition_variable m_released_cv;
    bool m_released = false;  // guarded by m_lock
    std::thread m_thread;
};

}  // namespace lumavo::bandwidth
