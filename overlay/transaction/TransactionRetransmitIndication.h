// Transaction_Retransmit_Indication: a request with a running transaction's id came again.
#pragma once

#include "transaction/EventHandler.h"

namespace VYNFramework {

// Dispatched by the router; runs the transaction's check_recursion, then deletes itself.
class Transaction_Retransmit_Indication : public Id_Event_Handler {
public:
    std::string get_name() const override { return "Transaction_Retransmit_Indication"; }
    virtual void set_id(const std::string& id) { m_id = id; }
    int run() override;
};

}  // namespace VYNFramework
