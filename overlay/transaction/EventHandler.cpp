/*
 * Brings a received message to its transaction: run looks up the message's key in the
 * TransactionMgr, and the subclass's deliver chooses between on_response_ack and on_ack.
 */
#include "transaction/EventHandler.h"

#include "ResultCode.h"
#include "protocol/VYNPMessage.h"
#include "transaction/Transaction.h"
#include "transaction/TransactionMgr.h"

namespace VYNFramework {

std::string Message_Event_Handler::get_channel() const {
    return m_message ? m_message->get_key() : std::string();
}

int Message_Event_Handler::check_message() {
    return m_message ? SUCCESS : NULL_POINTER;
}

int Message_Event_Handler::run() {
    int result = NULL_POINTER;
    if (m_message != nullptr) {
        result = TRANSC_NOT_EXIST;
        // Looked up only now, because the transaction may have ended since the event was posted.
        if (Transaction* transaction =
                TransactionMgr::instance()->find_transaction(get_channel())) {
            result = deliver(transaction, m_message);
        }
    }
    // Every path ends here, so the handler must be heap-allocated and run called only once.
    delete this;
    return result;
}

int Response_Ack_Handler::deliver(Transaction* transaction, VYNPMessage* message) {
    return transaction->on_response_ack(message);
}

int Ack_Handler::deliver(Transaction* transaction, VYNPMessage* message) {
    return transaction->on_ack(message);
}

}  // namespace VYNFramework
