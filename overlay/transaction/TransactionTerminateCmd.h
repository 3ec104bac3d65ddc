// Transaction_Terminate_Cmd: ends a transaction, or the next live member of its chain.
#pragma once

#include <cstdint>

#include "transaction/EventHandler.h"

namespace VYNFramework {

class ICancelCallback;

// Dispatched by the node's Cancel and by a chain member whose successor runs elsewhere. Finds
// the transaction of its id and terminates it; when it is gone, pops the next member of the
// chain (the chain's id is the id the caller was given) and re-posts itself for that member,
// until a live member is found or the chain is empty; then it answers the callback with the
// chain's id.
class Transaction_Terminate_Cmd : public Id_Event_Handler {
public:
    Transaction_Terminate_Cmd(std::string id, uint32_t numeric_id, ICancelCallback* callback)
        : Transaction_Terminate_Cmd(std::move(id), numeric_id, callback, numeric_id) {}
    Transaction_Terminate_Cmd(std::string id, uint32_t numeric_id, ICancelCallback* callback,
                              uint32_t chain_id)
        : Id_Event_Handler(std::move(id)),
          m_numeric_id(numeric_id),
          m_callback(callback),
          m_chain_id(chain_id) {}
    std::string get_name() const override { return "Transaction_Terminate_Cmd"; }
    int run() override;

private:
    uint32_t m_numeric_id;
    ICancelCallback* m_callback;  // not owned
    uint32_t m_chain_id;          // the chain to walk when the transaction is gone
};

}  // namespace VYNFramework
