// Local_Exchange_Table: asks a super node for its routing table; the listed peers become
// candidates. The factory makes it (type code 8), but nothing in the system starts it.
#pragma once

#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

// Sends each request once, straight through the transport from a buffer of its own; every
// retransmission tick builds and sends a new one. Needs PCONNECTED. Silence drops the super
// node from the candidate list.
class Local_Exchange_Table : public Transaction_Template<VYN_Param> {
public:
    Local_Exchange_Table() { set_origin(ORIGIN_LOCAL); }

    std::string get_name() const override { return "Local_Exchange_Table"; }
    int handle_timeout() override;
    int excute() override;
    int on_response_ack(VYNPMessage* message) override;
    int on_ack(VYNPMessage* message) override;
    int check_state(LocalNode* node) override;
};

}  // namespace VYNFramework
