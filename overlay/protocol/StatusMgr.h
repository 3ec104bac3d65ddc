// StatusMgr: the inbound router: decodes every received VYNP datagram and hands it to whoever
// serves it.
#pragma once

#include <atomic>
#include <cstdint>

#include "log/Logger.h"
#include "transport/InboundRouter.h"

namespace VYNFramework {

class VYNPMessage;
class VYNWorkerThread;

// Runs on the transport thread under the socket's callback mutex and never runs transaction
// code: it posts handlers to the worker that owns a transaction, or dispatches a new remote
// transaction. A message belongs to the router until a handler or transaction takes it; any
// non-zero result means the router deleted it. Keeps no table of its own: it looks
// transactions and workers up in the transaction manager by the message key.
//
// Who may send what: a response or acknowledgement is taken only from the address its
// transaction last sent to; a CommonRequest (the super node's commands) only from the current or
// a candidate super node. Keep-alives and custom messages are served from any sender.
class StatusMgr : public InboundRouter {
public:
    static StatusMgr* instance();
    static void release();
    ~StatusMgr() override = default;

    int on_message(const char* data, int length, const char* ip, uint16_t port, int transport,
                   bool wrapped) override;
    int on_request(VYNPMessage* message, const char* ip, uint16_t port, int transport,
                   bool wrapped);
    int on_remote_keep_alive(VYNPMessage* message, const char* ip, uint16_t port, int transport,
                             bool wrapped);
    int on_remote_custom_message(VYNPMessage* message, const char* ip, uint16_t port, int transport,
                                 bool wrapped);
    int on_common_request(VYNPMessage* message, const char* ip, uint16_t port, int transport,
                          bool wrapped);
    // Acknowledges the response to its sender, then posts it to its transaction's worker.
    int on_response(VYNPMessage* message, const char* ip, uint16_t port, int transport,
                    bool wrapped);
    int on_ack(VYNPMessage* message, const char* ip, uint16_t port, bool wrapped);

    // Datagrams handed to the router since it was created.
    uint64_t received() const { return m_received.load(std::memory_order_relaxed); }

private:
    StatusMgr() = default;
    // Dispatches a new remote transaction of `type` serving `message`.
    int start_remote(int type, VYNPMessage* message, const char* ip, uint16_t port, int transport,
                     bool wrapped);
    // The worker of the message's transaction when ip:port may answer it; logs the refusals.
    int find_worker(const VYNPMessage& message, const char* ip, uint16_t port,
                    VYNWorkerThread** worker);

    Logger m_log{"StatusMgr"};
    std::atomic<uint64_t> m_received{0};
};

}  // namespace VYNFramework
