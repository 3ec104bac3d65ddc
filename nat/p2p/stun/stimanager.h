// One STUN/relay server of the dialect bound to one socket (`stimanager`): owns one nat_client,
// refreshes an allocation on the server every 30 s through the socket, processes the server's
// answers and exposes what it learnt (relayed and mapped addresses, the class of the last
// datagram).
//
// Threads: OnTimer runs on the keep-alive thread, ProcessStunPacket on the packet thread (or a
// gathering caller), the getters anywhere; the client's session and timer-heap locks and the
// process-wide address lock make that safe. Set-up (SetServer, Start) happens before the client
// is shared. Holders keep it alive through shared pointers.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nat/p2p/stun/nat_client.h"

class stimanager {
public:
    // Result classes of a processed datagram.
    enum Result { kNone = 0, kAllocateOk = 1, kBinding = 2, kIndication = 3, kAllocateError = 4 };
    static constexpr unsigned kKeepAliveMsec = 30000;
    static constexpr unsigned kGatherBudgetMsec = 2000;
    static constexpr unsigned kKeepAliveBudgetMsec = 30000;

    stimanager();
    ~stimanager();
    stimanager(const stimanager&) = delete;
    stimanager& operator=(const stimanager&) = delete;

    // 1; 0 (nothing stored) when the ip text is longer than 15 characters.
    int SetServer(const char* ip, uint16_t port, uint16_t ignored, const char* local_host);
    // Fills and creates the client record on `sock`: the status of client_create.
    pj_status_t Start(int sock, const char* ignored, uint16_t base_port, int controlling);
    // The same for a client without a socket of its own (the default server's): nothing it
    // builds is ever sent.
    pj_status_t StartWithoutSocket(uint16_t base_port, int controlling);
    // Keep-alive step: polls the timers, and when due sends an Allocate (budget 30 s).
    void OnTimer();
    // Polls the client's timer heap once.
    void PollTimers();
    // An Allocate request with LIFETIME 600 (0 when lifetime is off), budget 2000 ms; 1.
    int SendAllocate(int sock, bool lifetime);
    // Feeds a datagram from the server; the result class (also kept as the last result).
    int ProcessStunPacket(const uint8_t* data, int length, const sockaddr_in* src, int src_len,
                          int sock, int ignored);

    std::string GetRelayAddr();
    uint16_t GetRelayPort();
    std::string GetSrflexAddr();
    uint16_t GetSrflexPort();
    std::string GetLocalHostAddr() const;
    const std::string& GetServerIp() const { return m_server_ip; }
    uint16_t GetServerPort() const { return m_server_port; }
    int GetLastResult() const { return m_last_result.load(); }
    void SetSocket(int sock);
    // Takes the application's socket away for good (the socket leaves the table): no packet of
    // this client is sent on it once this returns.
    void DetachSocket();
    bool Started() const { return m_started; }
    nat_client* client() { return m_client.get(); }

    // Encodes a Send indication of the payload to the learnt peer (out holds 1500 bytes); the
    // status of client_create_send_indication.
    pj_status_t BuildSendIndication(char* out, const char* payload, int* length);
    // NAT detection against the server: 2 open, 3 blocked or only 127.0.0.1, 9 behind a NAT.
    int DetectNatType();
    // Fills the local address list (adapter addresses).
    void GetLocalAddresses();

private:
    pj_status_t StartClient(int sock, bool no_socket, uint16_t base_port, int controlling);

    std::string m_server_ip;
    uint16_t m_server_port = 0;
    std::unique_ptr<nat_client> m_client;
    bool m_started = false;
    std::atomic<long long> m_next_keep_alive_ms;
    std::atomic<int> m_last_result{0};
    std::mutex m_detect_lock;  // one DetectNatType of this client at a time
    std::vector<std::string> m_local_addresses;
};
