// Remote_Keep_Alive: answers a super node's Keep-alive request.
#pragma once

#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

// Created by the router for each new Keep-alive request (type code 11) with the request, the
// sender's address and the wrap flag. Sends the 200 answer and repeats it on the schedule until
// the requester acknowledges it or the time-out ends the transaction; a repeated request is
// answered again.
class Remote_Keep_Alive : public Transaction_Template<VYN_Param> {
public:
    Remote_Keep_Alive() { set_origin(ORIGIN_REMOTE); }

    std::string get_name() const override { return "Remote_Keep_Alive"; }
    int handle_timeout() override;
    int excute() override;
    int on_response_ack(VYNPMessage* message) override;
    int on_ack(VYNPMessage* message) override;
    int check_state(LocalNode* node) override;
};

// Whether the node sends copies in FLOOD mode (else the fixed SLOW count).
bool flood_mode();

}  // namespace VYNFramework
