// SocketImplement: the abstract socket of the overlay runtime and what UDP and TCP share.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "comlib/Mutex.h"
#include "comlib/ScopedLock.h"
#include "log/Logger.h"
#include "transport/ConnectInfo.h"
#include "transport/ReadSet.h"
#include "transport/SocketCallbacks.h"

namespace VYNFramework {

// A socket bound to one local address, owned by the transport once added to it. Handles are
// file descriptors; -1 means "no socket". Sends come from any thread; reads (on_readable) come
// from the transport thread. The callback mutex guards the two callbacks, every wrapped send and
// every filter-and-hand-off of a received datagram; the address mutex guards the candidate
// addresses. Both are recursive. Every result is a result code unless said otherwise.
class SocketImplement {
public:
    static constexpr int kReceiveSize = 65000;  // one datagram, or one read of stream data
    static constexpr int kWrapSize = 5600;      // room of a wrapped datagram

    // `ip` null gives "0.0.0.0"; at most 63 characters are kept.
    SocketImplement(const char* ip, uint16_t port, transtype transport);
    // Closes the socket when it is open.
    virtual ~SocketImplement();
    SocketImplement(const SocketImplement&) = delete;
    SocketImplement& operator=(const SocketImplement&) = delete;

    virtual int open() = 0;
    virtual int listen(int backlog) = 0;
    virtual int accept_socket(int& accepted) = 0;
    virtual int reject_connection() = 0;
    // Sends `length` bytes to ip:port; with `wrap` through the indication callback when one is
    // installed.
    virtual int send(const char* data, int length, const char* ip, uint16_t port, bool wrap) = 0;
    // Reads at most *size bytes from `socket` into `buffer`; *size and *from_length become the
    // received length and the sender address length.
    virtual int receive(int socket, char* buffer, int* size, sockaddr_in* from,
                        int* from_length) = 0;
    virtual int accept_connection() = 0;
    // Add the socket's handles to `set`, raising `highest` to the largest handle added.
    virtual int add_read_fds(int& highest, ReadSet& set) = 0;
    virtual int add_listen_fd(int& highest, ReadSet& set) = 0;
    // Act on the handles that the last wait marked in `set`.
    virtual int on_acceptable(const ReadSet& set) = 0;
    virtual int on_readable(const ReadSet& set) = 0;
    // Option numbers as the TCP socket documents them; system-call style results.
    virtual int get_option(int socket, int option, void* value, int* length) = 0;
    virtual int set_option(int socket, int option, const void* value, int length) = 0;

    int get_socket() const { return m_socket; }
    std::string get_local_ip() const { return m_local_ip; }
    uint16_t get_local_port() const { return m_local_port; }
    transtype get_transtype() const { return m_transport; }

    // Replaces the candidate address of info.kind.
    int add_connect_info(const connect_info& info);
    // Appends a copy of every candidate address, in ascending kind order.
    int get_connect_infos(std::vector<connect_info>& list) const;
    // NOT_FOUND when there is no candidate of `kind`.
    int get_connect_info(addrtype kind, connect_info& out) const;

    // Closes the socket (pending delayed datagrams of it are dropped first); the handle becomes
    // -1 also when the system reports an error, which gives SOCKET_ERROR.
    int close();
    // Switches `socket` to blocking mode and closes it; INVALID_PARAM for a negative handle.
    int close_connection(int socket);
    // mode 0 blocking, 1 non-blocking, anything else: no change.
    int set_blocking(int socket, int mode);

    // Null removes the callback. Each is stored under the callback mutex.
    void set_parse_callback(SocketParseCallback callback);
    void set_indication_callback(SocketIndicationCallback callback);

    // Logs "[ip:port] message" at `level` (1 error, 3 warn, 5 trace, 7 info, 9 debug, other
    // values fatal); the message is cut to 1023 characters.
    void log(int level, const char* format, ...) VYN_PRINTF_FORMAT(3, 4);

protected:
    // Binds `socket` to the local address, or to port 0 when that fails, and reads the bound
    // port back into the local port. "0.0.0.0" binds any address. SOCKET_ERROR when both fail.
    int bind_local(int socket);

    // Sends through `deliver(data, length) -> system result`: wrapped under the callback mutex
    // when `wrap` is set and an indication callback is installed. `sent` receives the system
    // result. INVALID_PARAM (nothing sent) when the callback reports a length outside its buffer.
    template <class Deliver>
    int wrap_and_send(const char* data, int length, bool wrap, Deliver deliver, ssize_t& sent) {
        if (wrap) {
            comLib::ScopedLock lock(m_callback_mutex);
            if (m_indication != nullptr) {
                char wrapped[kWrapSize] = {};
                int wrapped_length = length;
                m_indication(wrapped, data, &wrapped_length);
                if (wrapped_length < 0 || wrapped_length > kWrapSize) {
                    log(1, "Wrapped length %d out of range", wrapped_length);
                    return INVALID_PARAM;
                }
                sent = deliver(wrapped, wrapped_length);
                return SUCCESS;
            }
        }
        sent = deliver(data, length);
        return SUCCESS;
    }

    // Runs the packet filter on the `length` bytes in the receive buffer and hands a VYNP
    // datagram to the installed router, all under the callback mutex. INVALID_PACKET_TYPE for a
    // datagram the filter did not accept, MESSAGE_ERROR when the filter's length lies outside the
    // buffer, NULL_POINTER without a router, else the router's result.
    int hand_off(int length, sockaddr_in& from, int from_length, int socket);

    // Clears what earlier reads and filters may have written into the receive buffer.
    void clear_receive_buffer();

    char m_local_ip[64] = {};
    uint16_t m_local_port;
    int m_socket = -1;
    const transtype m_transport;
    char m_receive_buffer[kReceiveSize];
    int m_dirty = kReceiveSize;  // bytes of the receive buffer that may be non-zero
    Logger m_log;

private:
    SocketParseCallback m_parse = nullptr;             // guarded by m_callback_mutex
    SocketIndicationCallback m_indication = nullptr;   // guarded by m_callback_mutex
    std::map<addrtype, connect_info> m_connect_infos;  // guarded by m_address_mutex
    mutable comLib::Mutex m_address_mutex;
    comLib::Mutex m_callback_mutex;
};

}  // namespace VYNFramework
