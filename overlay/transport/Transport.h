// Transport: the overlay's network front, one socket per transport type and the receive loop.
#pragma once

#include <poll.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "comlib/Mutex.h"
#include "comlib/SingleEvent.h"
#include "comlib/Thread.h"
#include "log/Logger.h"
#include "transport/AddressInfo.h"
#include "transport/ConnectInfo.h"
#include "transport/NetworkCheck.h"
#include "transport/ReadSet.h"
#include "transport/SocketImplement.h"

namespace VYNFramework {

// One per process (g_transport), built at library load with no socket and no thread. The
// framework start adds the UDP socket and starts the thread; the stop stops the thread and then
// deletes the sockets.
//
// Threads: run waits on the sockets with poll (500 ms) and dispatches readable sockets under the
// transport mutex, which it holds while a socket reads and hands a datagram to the router. add,
// get_socket and get_local_info take the mutex too. send and get_local_addresses take no lock:
// the map changes only before the thread starts and after it has stopped. Lock order: transport
// mutex, then a socket's callback mutex.
class Transport : public comLib::Thread {
public:
    static constexpr int kWaitMs = 500;
    using PollFunction = int (*)(pollfd*, nfds_t, int);

    Transport();
    // Stops the thread and deletes any socket left.
    ~Transport() override;

    // Takes ownership of `socket`. INVALID_PARAM for null; REPEAT_SOCKET_TYPE when its type is
    // taken (the socket stays the caller's).
    int add_socket(SocketImplement* socket);
    // Deletes (and so closes) every socket. Only while the thread is not running.
    int clear_sockets();
    // The socket of `type`, or null.
    SocketImplement* get_socket(int type);
    // UNSUPPORTED_TRANSPORT_TYPE without a socket of `type`, else the socket's send result.
    int send(const char* data, int length, const char* ip, uint16_t port, int type, bool wrap);
    // Appends the UDP socket's candidate addresses, then the TCP socket's.
    int get_local_addresses(std::vector<connect_info>& list);
    // Fills the UDP and TCP ip and port fields of `info` from the sockets that exist.
    int get_local_info(AddressInfo& info);
    // Parses "[kind:]protocol:ip:port" and adds it as a candidate to the socket of `type`.
    // INVALID_PARAM for a malformed text, SOCKET_ERROR without a socket of `type`.
    int add_connect_info(const char* text, int type);
    // The first three ":"-separated fields (empty fields skipped) into protocol, ip and port;
    // missing fields leave their output untouched. INVALID_PARAM for a null argument.
    static int split_address(const char* text, std::string* ip, std::string* port,
                             std::string* protocol);
    // 1 when no interface is up with an IPv4 address (or the list cannot be read), else 0.
    int is_network_down();

    bool request_stop() override;
    bool stop(int wait_ms) override;

    // Test seams: the interface source of is_network_down and the wait of the loop.
    void set_interface_lister(InterfaceLister lister);
    void set_poll_function(PollFunction poll_function);

protected:
    void run(void* arg) override;

private:
    // One cycle: build the set, wait, dispatch what the wait marked.
    void cycle();

    std::map<int, std::unique_ptr<SocketImplement>> m_sockets;  // by transtype
    comLib::Mutex m_mutex;                                      // the transport mutex
    ReadSet m_read_set;                                         // transport thread only
    int m_highest = 0;                                          // transport thread only
    comLib::SingleEvent m_wake{false, false};  // ends the back-off after a failed wait
    InterfaceLister m_lister;
    PollFunction m_poll;
    Logger m_log{"Transport"};
};

}  // namespace VYNFramework
