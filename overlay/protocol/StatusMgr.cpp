/*
 * Decodes each datagram into a new message and routes it by ack flag, class and method. A request
 * starts a remote transaction or, when its key is already known, signals the existing one;
 * responses and acknowledgements go to the worker that find_worker() yields. The result code also
 * settles ownership: on_message() deletes the message unless it gets SUCCESS, so the handlers
 * return SUCCESS only after passing the message on.
 */
#include "protocol/StatusMgr.h"

#include <cstring>
#include <string>

#include "Globals.h"
#include "ResultCode.h"
#include "node/LocalNode.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "src/sys/LazyInstance.h"
#include "src/worker/VYNDispatcher.h"
#include "src/worker/VYNWorkerThread.h"
#include "transaction/EventHandler.h"
#include "transaction/Transaction.h"
#include "transaction/TransactionFactory.h"
#include "transaction/TransactionMgr.h"
#include "transaction/TransactionRetransmitIndication.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

LazyInstance<StatusMgr> g_status_mgr;

// An acknowledgement that does not fit makes encode() return -1, and none is sent.
constexpr int kAckBufferSize = 1400;

// The method's name for log lines; a number outside the table prints "Unknown".
const char* printable_method(const VYNPMessage* message) {
    // on_request logs before its own null check, so a null message has to be printable.
    if (message == nullptr) return "NULL";
    const char* name = method_name(message->method);
    return *name ? name : "Unknown";
}

// Gives `message` to `handler` and posts it to the worker of its transaction.
void post(VYNWorkerThread* worker, Message_Event_Handler* handler, VYNPMessage* message,
          bool wrapped) {
    // The handler is filled in before it is posted: from then on the worker may run it at any
    // moment, so neither handler nor message may be touched here again.
    handler->set_message(message);
    handler->set_wrap(wrapped ? 1 : 0);
    worker->post(handler);
}

}  // namespace

StatusMgr* StatusMgr::instance() {
    // The constructor is private; the lambda can call it because it is written inside a member
    // function.
    return g_status_mgr.get([] { return new StatusMgr(); });
}

void StatusMgr::release() {
    g_status_mgr.release();
}

int StatusMgr::on_message(const char* data, int length, const char* ip, uint16_t port,
                          int transport, bool wrapped) {
    // Counted before decoding, so malformed datagrams are included.
    m_received.fetch_add(1, std::memory_order_relaxed);
    auto* message = new VYNPMessage();
    message->reset();
    // A body that does not decode leaves the header and ids: the message is routed by them.
    message->decode(reinterpret_cast<const unsigned char*>(data), length);
    int result = MESSAGE_ERROR;
    // The ack flag is tested before the class because an acknowledgement has class bits too: a
    // first byte of 0x78 holds class 3 and the ack flag, and goes to on_ack. Classes 1 and 2
    // without the flag match no branch and end as MESSAGE_ERROR.
    if (message->ack) {
        result = on_ack(message, ip, port, wrapped);
    } else if (message->msg_class == CLASS_REQUEST) {
        result = on_request(message, ip, port, transport, wrapped);
    } else if (message->msg_class == CLASS_RESPONSE) {
        result = on_response(message, ip, port, transport, wrapped);
    }
    // On SUCCESS the message already belongs to another thread's handler or transaction and may be
    // gone, so only the result is looked at.
    if (result != SUCCESS) delete message;
    return result;
}

int StatusMgr::on_request(VYNPMessage* message, const char* ip, uint16_t port, int transport,
                          bool wrapped) {
    m_log.debug("StatusMgr::on_request(%s) enter (from %s:%d),app wrap header:%s",
                printable_method(message), ip ? ip : "", port, wrapped ? "yes" : "no");
    if (message == nullptr) return NULL_POINTER;

    // Stays the answer for methods without a branch below, such as METHOD_LOOKUP_PEER; the message
    // is then deleted and no transaction starts.
    int result = OPERATION_NOT_SUPPORTED;
    LocalNode* node = LocalNode::instance();
    const std::string key = message->get_key();
    // The sender check comes before the duplicate check, so a CommonRequest from any other address
    // cannot signal a running transaction either. Without a local node or an ip it is refused as
    // well.
    if (message->method == METHOD_COMMON_REQUEST &&
        (node == nullptr || ip == nullptr || !node->is_super_node_address(ip, port))) {
        m_log.warn("Refuse %s from %s:%d,not a super node", printable_method(message), ip ? ip : "",
                   port);
        result = SHOULD_NOT_BE_HERE;
    } else if (TransactionMgr::instance()->has_transaction(key)) {
        // A known key means the request was sent again. The running transaction is told through
        // the key alone; the repeated message is not passed on, and the non-zero TRANSC_ID_EXIST
        // makes on_message delete it.
        auto* indication = new Transaction_Retransmit_Indication();
        indication->set_id(key);
        indication->set_wrap(wrapped ? 1 : 0);
        VYNDispatcher::instance()->dispatch(indication);
        result = TRANSC_ID_EXIST;
    } else if (message->method == METHOD_KEEP_ALIVE) {
        result = on_remote_keep_alive(message, ip, port, transport, wrapped);
    } else if (message->method == METHOD_SEND_CUSTOM_MESSAGE) {
        result = on_remote_custom_message(message, ip, port, transport, wrapped);
    } else if (message->method == METHOD_COMMON_REQUEST) {
        result = on_common_request(message, ip, port, transport, wrapped);
    }
    m_log.debug("StatusMgr::on_request return %s", result_name(result));
    return result;
}

int StatusMgr::on_remote_keep_alive(VYNPMessage* message, const char* ip, uint16_t port,
                                    int transport, bool wrapped) {
    if (message == nullptr) return NULL_POINTER;
    return start_remote(REMOTE_KEEP_ALIVE, message, ip, port, transport, wrapped);
}

int StatusMgr::on_remote_custom_message(VYNPMessage* message, const char* ip, uint16_t port,
                                        int transport, bool wrapped) {
    m_log.debug("StatusMgr::on_remote_custom_message enter (from %s:%d)", ip ? ip : "", port);
    int result = NULL_POINTER;
    if (message != nullptr) {
        result = start_remote(REMOTE_CUSTOM_MSG_HANDLER, message, ip, port, transport, wrapped);
    }
    m_log.debug("StatusMgr::on_remote_custom_message return %s", result_name(result));
    return result;
}

int StatusMgr::on_common_request(VYNPMessage* message, const char* ip, uint16_t port, int transport,
                                 bool wrapped) {
    if (message == nullptr) return NULL_POINTER;
    return start_remote(COMMON_REQUEST_FROM_SN, message, ip, port, transport, wrapped);
}

int StatusMgr::start_remote(int type, VYNPMessage* message, const char* ip, uint16_t port,
                            int transport, bool wrapped) {
    Transaction* transaction = TransactionFactory::make(type);
    // The message has not been handed over yet, so the caller still deletes it.
    if (transaction == nullptr) return OPERATION_NOT_SUPPORTED;
    transaction->set_type(type);
    transaction->set_wrap(wrapped ? 1 : 0);
    transaction->set_message(message);
    transaction->set_ip(ip ? ip : "");
    transaction->set_port(port);
    transaction->set_transport(transport);
    // Must come last: the transaction needs its message, address and type before another thread
    // can run it, and the message is no longer the router's afterwards.
    VYNDispatcher::instance()->dispatch(transaction);
    return SUCCESS;
}

int StatusMgr::find_worker(const VYNPMessage& message, const char* ip, uint16_t port,
                           VYNWorkerThread** worker) {
    // A response or acknowledgement finds its transaction only if it repeats the originator id and
    // transaction id of the request, since get_key builds the key from these.
    const std::string key = message.get_key();
    VYNWorkerThread* found = nullptr;
    const int result = TransactionMgr::instance()->find_worker_for(key, ip, port, &found);
    if (result == SHOULD_NOT_BE_HERE) {
        m_log.warn("Drop %s of transaction %s from %s:%d,not its peer", printable_method(&message),
                   key.c_str(), ip ? ip : "", port);
    } else if (result == TRANSC_NOT_EXIST) {
        m_log.error("Can't not find transaction workthread:%s", key.c_str());
    }
    *worker = found;
    // The worker is meant for use on SUCCESS alone; both callers test the result first.
    return result;
}

int StatusMgr::on_response(VYNPMessage* message, const char* ip, uint16_t port, int transport,
                           bool wrapped) {
    if (message == nullptr) return NULL_POINTER;
    VYNWorkerThread* worker = nullptr;
    const int result = find_worker(*message, ip, port, &worker);
    // A response from the wrong address is dropped without an acknowledgement. Other failures are
    // held back until the acknowledgement has been sent.
    if (result == SHOULD_NOT_BE_HERE) return result;

    VYNPMessage ack;
    ack.reset();
    // The acknowledgement is built while the message is still owned here; after post() the worker
    // may already have deleted it. If building or encoding fails, nothing is sent, but the
    // response is still delivered.
    if (VYNProtocolImp::instance()->response_ack(message, &ack) == SUCCESS) {
        unsigned char buffer[kAckBufferSize] = {};
        const int length = ack.encode(buffer, sizeof buffer);
        if (length > 0) {
            g_transport.send(reinterpret_cast<const char*>(buffer), length, ip, port, transport,
                             wrapped);
        }
    }
    // A response whose transaction no longer exists gets this far: it has been acknowledged, but
    // there is no worker to take it.
    if (result != SUCCESS) return result;
    post(worker, new Response_Ack_Handler(), message, wrapped);
    return SUCCESS;
}

int StatusMgr::on_ack(VYNPMessage* message, const char* ip, uint16_t port, bool wrapped) {
    if (message == nullptr) return NULL_POINTER;
    VYNWorkerThread* worker = nullptr;
    const int result = find_worker(*message, ip, port, &worker);
    // Unlike a response, an acknowledgement is never answered, so any failure ends here and
    // on_message deletes it.
    if (result != SUCCESS) return result;
    post(worker, new Ack_Handler(), message, wrapped);
    return SUCCESS;
}

}  // namespace VYNFramework
