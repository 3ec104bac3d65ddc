// An ICE listener (one of the manager's three slots): a UDP socket of the library on the port the
// application chose, a stimanager whose client runs one ICE session, and the ICE worker thread
// that receives on the socket and drives the session's timers. One connectivity test per
// listening period; its outcome reaches ICECheckResultCallback once.
//
// Threads: the worker is the only thread that polls or reads the socket; Stop wakes it, waits
// for it (unless called from the worker itself, inside the callback) and only then closes the
// socket, so a descriptor number is never used after it was closed. The listener is shared by
// the slot and its worker; whichever lets go last ends it (never by joining itself).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "nat/p2p/stun/pellam_records.h"
#include "nat/p2p/stun/stimanager.h"
#include "nat/p2p/stun/stun_candidates.h"

class IceListener : public std::enable_shared_from_this<IceListener> {
public:
    static constexpr int kSlots = 3;
    static const char* SlotName(int index);

    // Opens the socket and starts the worker; null (logged) when the port cannot be bound.
    static std::shared_ptr<IceListener> Open(int port, int index, bool controlling,
                                             const pellam::ServerRef& default_server);
    ~IceListener();
    IceListener(const IceListener&) = delete;
    IceListener& operator=(const IceListener&) = delete;

    // Gives the candidates and starts the checks; false (logged, no callback) for a second test
    // in this listening period or a missing record.
    bool RunTest(const StunCandidate* const candidates[6], int index, int timeout_ms);
    // Ends the worker and closes the socket.
    void Stop();
    int Socket() const { return m_sock; }

private:
    IceListener() = default;
    void Work();
    void CloseSocket();

    int m_index = 0;
    int m_port = 0;
    int m_sock = -1;
    int m_wake = -1;
    std::shared_ptr<stimanager> m_client;
    std::thread m_worker;
    std::mutex m_lock;  // the socket's close and the test flag
    bool m_close_on_exit = false;
    bool m_tested = false;
};
