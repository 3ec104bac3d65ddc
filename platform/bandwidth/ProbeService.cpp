/*
 * Keeps the tests and servers in two maps whose ids come from one shared counter. A finished test
 * stays in its map until the next start reaps it or StopAll takes it out. StopAll and StopServer
 * move objects out under m_lock and wait for their threads after releasing it, so other calls are
 * not held up meanwhile.
 */
#include "platform/bandwidth/ProbeService.h"

#include <vector>

namespace lumavo::bandwidth {

ProbeService::~ProbeService() {
    StopAll();
    std::lock_guard<std::mutex> guard(m_lock);
    m_servers.clear();
}

ProbeService& ProbeService::process() {
    static ProbeService service;
    return service;
}

int ProbeService::StartUdp(const ProbeParams& params, ProbeReportFn report, int* id) {
    sockaddr_in unused{};
    // The address is built only to check that the text is valid; the result is not used.
    if (id == nullptr || !MakeAddress(params.server_ip, params.server_port, &unused) ||
        params.server_port == 0 || params.seconds <= 0 || params.kbit <= 0 || params.length <= 0)
        return -1;
    const int test_id = m_next_id.fetch_add(1);
    ProbeTest* test = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ReapLocked();
        auto made = std::make_unique<ProbeTest>(test_id, params, second_ms(), std::move(report));
        test = made.get();
        m_tests[test_id] = std::move(made);
        test->Start();
    }
    *id = test_id;
    test->Release();
    return 0;
}

int ProbeService::StartTcp(ProbeParams params, ProbeReportFn report, int* id) {
    params.tcp = true;
    return StartUdp(params, std::move(report), id);
}

int ProbeService::Stop(int id) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_tests.find(id);
    if (it == m_tests.end()) return -1;
    // The entry stays in the map, so stopping a test that has finished but is not yet reaped still
    // returns 0.
    it->second->Stop();
    return 0;
}

void ProbeService::StopAll() {
    std::map<int, std::unique_ptr<ProbeTest>> tests;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Emptying the map first lets the joins below run without m_lock; a report function still
        // running can then call Stop, which takes that lock.
        tests.swap(m_tests);
    }
    // Every test is signalled before the first join, so they wind down side by side instead of one
    // after another.
    for (auto& [id, test] : tests) test->Stop();
    tests.clear();  // each destructor joins
}

int ProbeService::StartServer(const std::string& ip, uint16_t port, uint16_t* bound_port) {
    auto server = std::make_unique<ProbeServer>();
    if (!server->Start(ip, port)) return -1;
    if (bound_port != nullptr) *bound_port = server->port();
    const int server_id = m_next_id.fetch_add(1);
    std::lock_guard<std::mutex> guard(m_lock);
    m_servers[server_id] = std::move(server);
    return server_id;
}

int ProbeService::StopServer(int id) {
    std::unique_ptr<ProbeServer> server;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_servers.find(id);
        if (it == m_servers.end()) return -1;
        // Taken out under the lock, so of two calls with the same id one gets the server and the
        // other -1.
        server = std::move(it->second);
        m_servers.erase(it);
    }
    server->Stop();
    return 0;
}

void ProbeService::ReapLocked() {
    for (auto it = m_tests.begin(); it != m_tests.end();) {
        // Joins only tests that report themselves finished, because the caller holds m_lock during
        // the join.
        if (it->second->Finished()) {
            it->second->Join();
            it = m_tests.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace lumavo::bandwidth
