// Local_Send_Message: sends one custom message (SendCustomMessage) to an ip and port and reports
// the outcome to the ISendMessageCallBack.
#pragma once

#include <cstdint>
#include <string>

#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

class VYNPMessage;
struct PeerAddress;

// Type code 12, made by Client::SendMsgToAddress. Needs PCONNECTED. A target that is one of the
// node's own addresses is served at once without a datagram (the callback, then the
// application's OnMessage). Otherwise the request is repeated on the schedule until an answer
// or the time-out; every answer ends the transaction. A 200 whose reply was too long to keep
// (over 1400 bytes) is a failure. The callback hears at most once: on
// success, on failure, or never after a 401 or 410 (the base's handling) or when a 302 handed
// it to the replacement, which reports under this exchange's first id.
class Local_Send_Message : public Transaction_Template<VYN_Param_Custom_Message> {
public:
    Local_Send_Message() { set_origin(ORIGIN_LOCAL); }

    std::string get_name() const override { return "Local_Send_Message"; }
    int excute() override;
    int on_response_ack(VYNPMessage* message) override;
    int on_ack(VYNPMessage*) override { return 0; }
    int handle_timeout() override;
    int check_state(LocalNode* node) override;

    // Whether ip:port is one of the transport's local addresses ("SendMsg to local %s:%d").
    bool is_local_target(const std::string& ip, uint16_t port);
    // The failure report: (key, null, 0, id, message id, null, 0, final). Needs a callback.
    void report_failure();

private:
    // The original id of the exchange when there is one, else this transaction's.
    uint32_t reported_id() const;
    // Calls the callback with one answering peer and the reply text.
    void report_success(PeerAddress& peer, const char* reply, int length);
    // The callback with success and an empty reply, then the application's OnMessage.
    void deliver_locally();
    // Moves the message to the first next hop of a 302; the failure report when there is none.
    void redirect(const VYNPMessage& message);
};

}  // namespace VYNFramework
