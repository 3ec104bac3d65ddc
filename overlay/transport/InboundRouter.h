// InboundRouter: where the sockets hand every accepted datagram.
#pragma once

#include <cstdint>

namespace VYNFramework {

// Implemented by the protocol layer's router (StatusMgr); the runtime knows only this interface.
// The framework start installs the router before the transport thread runs and removes it after
// the thread has stopped, so a socket never sees a router go away under it.
class InboundRouter {
public:
    virtual ~InboundRouter() = default;

    // Decodes and routes one datagram of `length` bytes from ip:port over `transport`; `wrapped`
    // when it came in the application's envelope. Runs on the transport thread under the
    // socket's callback mutex. Returns a result code.
    virtual int on_message(const char* data, int length, const char* ip, uint16_t port,
                           int transport, bool wrapped) = 0;

    // Installs the router (null removes it); not owned.
    static void install(InboundRouter* router);
    // The installed router, or null.
    static InboundRouter* installed();
};

}  // namespace VYNFramework
