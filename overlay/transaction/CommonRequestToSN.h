// CommonRequst_To_SN: a short request from the client to its super node, answered with a JSON
// result.
#pragma once

#include <string>

#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

// Type code 17. Started by Client::CommonRequest (any type, answered through
// iCommonRequestCallback) and by SendMsg toward "sn:<name>" (type 3, answered through
// ISendMessageCallBack). Goes through the current candidate peer, lives 3000 ms on the STEP
// schedule and sends the fixed copy count. Needs PCONNECTED; the callback hears exactly once:
// the result, an error, or TIMEOUT (nothing after a 401 or 410 answer).
class CommonRequst_To_SN : public Transaction_Template<VYN_Param_Common_Request> {
public:
    static constexpr int32_t kLifetimeMs = 3000;

    CommonRequst_To_SN() { set_origin(ORIGIN_LOCAL); }

    std::string get_name() const override { return "CommonRequst_To_SN"; }
    int handle_timeout() override;
    int excute() override;
    int on_response_ack(VYNPMessage* message) override;
    int on_ack(VYNPMessage* message) override;
    int check_state(LocalNode* node) override;
    void on_param_set(VYN_Param* param) override;

    virtual int report_error(int code);
    virtual int report_message_result(const std::string& text);
    virtual int report_message_error();
    // Keeps "dst" of a type-3 payload as the destination name; INVALID_PARAM without it.
    virtual int take_destination(const std::string& payload);
    // "result" raised by 1000 when above 0; INVALID_PARAM without a document or "result".
    virtual int parse_result(const std::string& text);

private:
    // Picks the super node, builds, encodes and sends.
    int start_request();
    // Calls the message callback with the destination name and, `with_peer`, the super node's
    // address and the answer's data.
    int call_message_callback(bool with_peer, const std::string& data);

    std::string m_destination;  // the destination of a message request (type 3)
};

}  // namespace VYNFramework
