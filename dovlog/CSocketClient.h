// The TCP connection to the log server. Used by the sender thread only.
//
// Send connects when not connected, sends every byte with MSG_NOSIGNAL (a closed server never
// raises SIGPIPE) and checks each result: a failed send closes the connection, so the next Send
// connects anew. A server that closed its side is noticed before sending. Connecting and sending
// wait with poll and give up at once when the cancel descriptor becomes readable.
#pragma once

#include <cstddef>
#include <string>

namespace dovlog {

class CSocketClient {
public:
    enum class Result { Sent, ConnectFailed, SendFailed, Cancelled };

    // cancelFd: a descriptor that becomes readable to abandon a wait (-1 for none).
    explicit CSocketClient(int cancelFd = -1) : m_cancelFd(cancelFd) {}
    ~CSocketClient() { Close(); }
    CSocketClient(const CSocketClient&) = delete;
    CSocketClient& operator=(const CSocketClient&) = delete;

    // Keeps at most 31 characters of the dotted IPv4 address; a port above 0 replaces the current
    // one (7783 at first). No name resolution: another address text makes every connect fail.
    void SetServer(const std::string& address, int port);

    Result Send(const char* data, size_t length);
    bool Connected() const { return m_socket >= 0; }
    void Close();

private:
    bool Connect();
    bool PeerClosed();
    // Waits until the socket is ready for `events`; false when cancelled, failed or timed out.
    bool WaitFor(short events, int timeoutMs);

    const int m_cancelFd;
    std::string m_address;
    int m_port = 7783;
    int m_socket = -1;
    bool m_cancelled = false;
};

}  // namespace dovlog
