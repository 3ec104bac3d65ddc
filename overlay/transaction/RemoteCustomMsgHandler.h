// Remote_Custom_Msg_Handler: serves a received custom message (SendCustomMessage): hands it to
// the application, or reports a kick notice, and answers with the application's reply.
#pragma once

#include <cstdint>
#include <string>

#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

// Type code 13, made by the router for each new SendCustomMessage request with the request,
// the datagram's source as the parameter's address and the wrap flag. Needs PCONNECTED. The
// 200 answer goes back to the source and is repeated on the schedule until the requester
// acknowledges it or the time-out ends the handler. A repeated request is answered again with the
// same encoded answer; the application hears of a request at most once.
//
// A kick notice ("USER_KICKED{...}") is passed to the value store only when it comes from a
// current super node of the client; from any other sender it is answered and ignored.
class Remote_Custom_Msg_Handler : public Transaction_Template<VYN_Param_Custom_Message> {
public:
    static constexpr int kReplySize = 1400;

    Remote_Custom_Msg_Handler() { set_origin(ORIGIN_REMOTE); }

    std::string get_name() const override { return "Remote_Custom_Msg_Handler"; }
    int excute() override;
    int on_response_ack(VYNPMessage*) override { return 0; }
    int on_ack(VYNPMessage* message) override;
    int handle_timeout() override;
    int check_state(LocalNode* node) override;

private:
    // Reads the request into the parameter once; INVALID_PARAM without sender addresses.
    int parse_request();
    // The value store's verdict: 0 ordinary, USER_KICKED, SHOULD_NOT_BE_HERE, INVALID_PARAM.
    int classify();
    // OnError for USER_KICKED, OnMessage for 0, nothing else.
    void report_to_application(int code, char* reply, int* reply_length, bool* send_reply);

    bool m_reported = false;  // the application has been told (set also without one)
    bool m_parsed = false;    // the request has been read into the parameter
};

}  // namespace VYNFramework
