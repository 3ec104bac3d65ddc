// A STUN/relay server of pellam's dialect for tests: four UDP sockets with ports the system picks,
// two on 127.0.0.1 and two on 127.0.0.2. Socket i answers a CHANGE-REQUEST from socket i ^ 2
// (change address) and/or i ^ 1 (change port); its CHANGED-ADDRESS names socket i ^ 3.
//
// Binding requests of any magic get MAPPED-ADDRESS, XOR-MAPPED-ADDRESS (dialect magic only) and
// CHANGED-ADDRESS; Allocate requests get MAPPED-ADDRESS, RELAY-ADDRESS and LIFETIME, or an
// Allocate error. The script changes that; every datagram is recorded with its time.
//
// One thread serves the sockets; the test thread scripts, sends and waits through the methods
// below at any time. wait_idle() returns once every datagram already delivered to the double has
// been answered, so a test on a manual clock never races the double.
#pragma once

#include <netinet/in.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumavo::doubles {

using StunClock = std::chrono::steady_clock;

struct StunScript {
    bool silent = false;                   // no answer at all
    std::array<bool, 4> socket_silent{};   // sockets that never answer (also for changes)
    bool answer_change_address = true;     // CHANGE-REQUEST with the address flag answered
    bool answer_change_port = true;        // ... with the port flag answered
    int answer_transmission = 0;           // answer only this transmission of a request (1..)
    int copies = 1;                        // answers per request
    std::array<int, 4> binding_error{};    // Binding answers of socket i carry this ERROR-CODE
    int allocate_error = 0;                // Allocate answered 0x0113 with this ERROR-CODE
    std::array<std::optional<sockaddr_in>, 4> mapped;  // reported by socket i (else the source)
    bool changed_address = true;           // CHANGED-ADDRESS in Binding answers
    bool lifetime = true;                  // LIFETIME 600 in Allocate answers
    std::vector<uint16_t> relay_ports{5000};  // successive Allocate answers; the last repeats
    bool rewrite_tsx_id = false;           // the answer's transaction id ends in word 7
    // Relay: each allocating client gets a UDP port on 127.0.0.1 (its RELAY-ADDRESS, instead of
    // relay_ports). A Send indication leaves raw from it to REMOTE-ADDRESS; a datagram reaching
    // it goes to the client as a Data indication with REMOTE-ADDRESS = its source.
    bool relay = false;
};

struct StunDatagram {
    StunClock::time_point time;
    int socket = 0;
    bool inbound = false;
    sockaddr_in peer{};
    std::vector<uint8_t> bytes;
    uint16_t type = 0;  // from the header (0 when shorter)
    uint32_t magic = 0;
};

class StunServerDouble {
public:
    StunServerDouble();
    ~StunServerDouble();
    StunServerDouble(const StunServerDouble&) = delete;
    StunServerDouble& operator=(const StunServerDouble&) = delete;

    sockaddr_in address(int socket) const { return m_addr[socket]; }
    std::string ip(int socket) const;
    uint16_t port(int socket) const;

    void set_script(const StunScript& script);
    // A Data indication (REMOTE-ADDRESS = peer, DATA = data) from `socket` to `to`.
    void send_data_indication(int socket, const sockaddr_in& to, const sockaddr_in& peer,
                              const std::vector<uint8_t>& data);
    // Sends raw bytes from `socket` to `to`.
    void send_raw(int socket, const sockaddr_in& to, const std::vector<uint8_t>& bytes);

    // Returns when every datagram delivered before the call has been handled.
    void wait_idle();
    // Waits until `count` requests of `type` arrived (false after `timeout`).
    bool wait_received(uint16_t type, size_t count, std::chrono::milliseconds timeout);

    std::vector<StunDatagram> datagrams() const;
    size_t received(uint16_t type) const;
    size_t sent(uint16_t type) const;
    void clear_record();

private:
    void run();
    void drain(int socket);
    void handle(int socket, const sockaddr_in& from, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> answer_binding(int socket, const sockaddr_in& from,
                                        const std::vector<uint8_t>& bytes, int* from_socket);
    std::vector<uint8_t> answer_allocate(int socket, const sockaddr_in& from,
                                         const std::vector<uint8_t>& bytes);
    struct Relay {
        int fd = -1;
        sockaddr_in addr{};
        int server_socket = 0;
        sockaddr_in client{};
    };
    Relay& relay_for(int socket, const sockaddr_in& client);
    void forward_send_indication(const sockaddr_in& from, const std::vector<uint8_t>& bytes);
    void relay_inbound(Relay& relay);
    void send_locked(int socket, const sockaddr_in& to, const std::vector<uint8_t>& bytes);

    std::array<int, 4> m_fd{-1, -1, -1, -1};
    std::array<sockaddr_in, 4> m_addr{};
    int m_wake = -1;  // eventfd
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    uint64_t m_idle_asked = 0;
    uint64_t m_idle_done = 0;
    StunScript m_script;
    size_t m_allocates = 0;
    std::map<std::string, int> m_transmissions;  // by transaction id
    std::vector<StunDatagram> m_record;
    std::map<std::string, Relay> m_relays;  // by the client's address
};

}  // namespace lumavo::doubles
