// A media endpoint on libpellam.so for tests: listens for ICE on a port, runs one connectivity
// test against a peer on 127.0.0.1 and prints the outcome.
//
//   pellam_agent <listen port> <peer port> <controlling 0|1> <timeout ms>
//
// Prints "LISTENING <port>" once the listener is open, then waits for a line on its standard input
// (the test's go) before it starts the checks, and prints
// "RESULT <ip> <port> <type> <user data> <type code>" for the callback (or "RESULT none" when
// none came within the time-out and a second more). Exit status 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>

#include "nat/pellam.h"

namespace {

std::mutex g_lock;
std::condition_variable g_done;
std::string g_result;

void on_result(const char* ip, uint16_t port, const char* type, int user_data, int type_code) {
    char line[200];
    std::snprintf(line, sizeof line, "RESULT %s %u %s %d %d", ip, port, type, user_data, type_code);
    std::lock_guard<std::mutex> guard(g_lock);
    g_result = line;
    g_done.notify_all();
}

StunCandidate candidate(int port, const char* type) {
    StunCandidate c{};
    std::snprintf(c.ip, sizeof c.ip, "%s", "127.0.0.1");
    c.port = static_cast<uint16_t>(port);
    std::snprintf(c.type, sizeof c.type, "%s", type);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <listen port> <peer port> <controlling> <timeout ms>\n",
                     argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int peer = std::atoi(argv[2]);
    const int controlling = std::atoi(argv[3]);
    const int timeout = std::atoi(argv[4]);
    RegisterStunCallbacks(&on_result, nullptr);
    Initialize();
    if (ListenForICE(port, 1, controlling) != 1) {
        std::printf("RESULT listen-failed\n");
        return 0;
    }
    std::printf("LISTENING %d\n", port);
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    StunCandidate lhost = candidate(port, "host"), lsrflx = candidate(port, "srflex");
    StunCandidate relay = candidate(9, "relay");
    StunCandidate rhost = candidate(peer, "host"), rsrflx = candidate(peer, "srflex");
    RunICEConnectivityTest(&lhost, &lsrflx, &relay, &rhost, &rsrflx, &relay, 1, timeout);
    std::unique_lock<std::mutex> lock(g_lock);
    g_done.wait_for(lock, std::chrono::milliseconds(timeout + 1000), [] { return !g_result.empty(); });
    std::printf("%s\n", g_result.empty() ? "RESULT none" : g_result.c_str());
    std::fflush(stdout);
    lock.unlock();
    StopListenForICE(0, 1);
    DeInitialize();
    return 0;
}
