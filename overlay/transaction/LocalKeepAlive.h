// Local_Keep_Alive: keeps a candidate super node alive, or checks that the node's own socket
// receives (the self-check).
#pragma once

#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

// Type code 10. Started by the client's timer and probe (toward super nodes, on the keep-alive
// time-out and the STEP or AVERAGE schedule of the client's timer mode) and by its self-check
// (toward its own socket, on the parameter's ordinary schedule). An answer marks the super node
// connected; silence drops it from the candidate list. The self-check succeeds when its own
// request comes back (check_recursion) and reports FATAL_ERROR or SOCKET_ERROR when it does not.
class Local_Keep_Alive : public Transaction_Template<VYN_Param> {
public:
    Local_Keep_Alive() { set_origin(ORIGIN_LOCAL); }

    std::string get_name() const override { return "Local_Keep_Alive"; }
    int handle_timeout() override;
    int excute() override;
    int on_response_ack(VYNPMessage* message) override;
    int on_ack(VYNPMessage* message) override;
    int check_recursion() override;
    int check_state(LocalNode* node) override;
    void on_param_set(VYN_Param* param) override;

private:
    bool is_self_check() const { return m_param != nullptr && m_param->get_self_check() != 0; }
};

}  // namespace VYNFramework
