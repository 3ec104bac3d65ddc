// Transaction_Expires_Indication: a transaction's retransmission timer fell due.
#pragma once

#include "transaction/EventHandler.h"

namespace VYNFramework {

// Posted by the manager's timer callback; runs the transaction's handle_timeout (the kind's),
// then deletes itself. A transaction that ended meanwhile is logged and skipped.
class Transaction_Expires_Indication : public Id_Event_Handler {
public:
    explicit Transaction_Expires_Indication(std::string id) : Id_Event_Handler(std::move(id)) {}
    std::string get_name() const override { return "Transaction_Expires_Indication"; }
    int run() override;
};

}  // namespace VYNFramework
