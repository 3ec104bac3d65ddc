// A relay server for tests: on its own loopback address (127.0.0.2, ...; relays are told apart by
// address), a probe server on the bandwidth layer's codec shaped as asked (delay, random jitter,
// loss, a rate cap, silence). It records the tests it served and gives its published item for
// the super node's "MediaTraverser" answer.
//
// One thread serves the socket and sends delayed answers; the test thread reads the record.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/bandwidth/ProbeResponder.h"
#include "platform/bandwidth/ProbeSocket.h"

namespace lumavo::doubles {

struct RelayShape {
    int delay_ms = 0;      // added to every answer
    int jitter_ms = 0;     // a further random 0..jitter_ms per answer
    int loss_percent = 0;  // data datagrams dropped at random
    int cap_kbit = 0;      // data bytes taken per second of one test at most (K x 1024 bit);
                           // 0: no cap. Each test meets the cap from its own start.
    bool silent = false;   // takes nothing, answers nothing
};

struct RelayServedTest {
    std::string peer;
    uint32_t test_id = 0;
    uint32_t count = 0;
    uint64_t bytes = 0;
};

class RelayDouble {
public:
    // Binds ip (a loopback address) with a port the system picks.
    explicit RelayDouble(std::string ip, RelayShape shape = {});
    ~RelayDouble();
    RelayDouble(const RelayDouble&) = delete;
    RelayDouble& operator=(const RelayDouble&) = delete;

    bool Ready() const { return m_fd >= 0; }
    const std::string& Ip() const { return m_ip; }
    uint16_t ProbePort() const { return m_port; }
    // The item published for this relay: {"value":"udp:<ip>:<service port>","load_info":
    // {"iperfipport":"<ip>:<probe port>","domain":...,"isp":...}}.
    std::string PublishedItem(const std::string& domain, const std::string& isp,
                              int service_port) const;

    std::vector<RelayServedTest> Served() const;
    // Waits until an end datagram of `tests` different tests came; false on time-out.
    bool WaitEnds(size_t tests, std::chrono::milliseconds timeout) const;

private:
    using Clock = std::chrono::steady_clock;
    using ProbeKey = std::pair<std::string, uint32_t>;  // (peer, test id)
    struct Bucket {
        Clock::time_point start;
        double taken = 0;  // bytes admitted since start
    };
    struct Due {
        Clock::time_point when;
        std::vector<uint8_t> bytes;
        sockaddr_in to;
    };

    void Run();
    void Take(const sockaddr_in& from, const uint8_t* data, size_t size);
    bool Admit(const ProbeKey& test, size_t size);
    void SendDue();

    const std::string m_ip;
    const RelayShape m_shape;
    int m_fd = -1;
    uint16_t m_port = 0;
    lumavo::bandwidth::WakeFd m_wake;
    std::thread m_thread;
    std::mt19937 m_random{12345};
    std::vector<Due> m_due;  // the thread's
    std::map<ProbeKey, Bucket> m_buckets;  // the thread's

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    lumavo::bandwidth::ProbeResponder m_responder;  // guarded by m_lock
    std::vector<uint32_t> m_ended;                  // guarded by m_lock
};

}  // namespace lumavo::doubles
