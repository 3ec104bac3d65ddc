// ProbeService: the probe's client tests and servers of one process, by id.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/bandwidth/ProbeServer.h"
#include "platform/bandwidth/ProbeTest.h"

namespace lumavo::bandwidth {

// Any thread may call any operation. Report functions run on the tests' own threads and must
// not call StopAll (it joins them).
class ProbeService {
public:
    ProbeService() = default;
    ~ProbeService();
    ProbeService(const ProbeService&) = delete;
    ProbeService& operator=(const ProbeService&) = delete;

    // The process's service (the library's exports use this one).
    static ProbeService& process();

    // Milliseconds in one second of test time (durations); rates stay per real second.
    void set_second_ms(int ms) { m_second_ms.store(ms > 0 ? ms : 1000); }
    int second_ms() const { return m_second_ms.load(); }

    // Starts a UDP test; writes its id (>= 1) to *id and returns 0. -1 for bad values (address
    // not dotted IPv4, port 0, non-positive seconds, rate or length), nothing started. The one
    // report comes after the id was written.
    int StartUdp(const ProbeParams& params, ProbeReportFn report, int* id);
    // The same for a TCP test (bytes paced over one connection, counted by the server).
    int StartTcp(ProbeParams params, ProbeReportFn report, int* id);
    // Signals the test to stop; never waits for its report. 0, or -1 for an unknown id.
    int Stop(int id);
    // Stops every test and waits for each (reports included).
    void StopAll();

    // Serves probe tests on ip:port (port 0: the system picks); returns the server id (>= 1) and
    // the bound port, or -1.
    int StartServer(const std::string& ip, uint16_t port, uint16_t* bound_port);
    // 0 when the server was stopped, -1 for an unknown id.
    int StopServer(int id);

private:
    void ReapLocked();

    std::atomic<int> m_second_ms{1000};
    std::atomic<int> m_next_id{1};
    std::mutex m_lock;
    std::map<int, std::unique_ptr<ProbeTest>> m_tests;      // guarded by m_lock
    std::map<int, std::unique_ptr<ProbeServer>> m_servers;  // guarded by m_lock
};

}  // namespace lumavo::bandwidth
