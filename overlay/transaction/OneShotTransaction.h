// One_Shot_Transaction: a kind that ends at its answer, at an acknowledgement or at its
// time-out, and reports to nobody; the sends repeat on its schedule until then.
#pragma once

#include "ResultCode.h"
#include "node/LocalNode.h"
#include "transaction/RemoteKeepAlive.h"
#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

template <class P>
class One_Shot_Transaction : public Transaction_Template<P> {
public:
    int on_response_ack(VYNPMessage* message) override {
        Transaction::on_response_ack(message);
        delete this;
        return SUCCESS;
    }
    int on_ack(VYNPMessage* message) override {
        Transaction::on_ack(message);
        delete this;
        return SUCCESS;
    }
    int handle_timeout() override {
        const int result = Transaction::handle_timeout();
        if (result == CONTINUE) return this->send(resend_flood());
        delete this;
        return TIMEOUT;
    }

protected:
    // Whether repeated sends double their copies (the node's FLOOD mode by default).
    virtual bool resend_flood() const { return flood_mode(); }
};

// check_state of the kinds that need the overlay: NULL_POINTER without a node, INVALID_STATE
// outside PCONNECTED.
inline int require_connected(const LocalNode* node) {
    if (node == nullptr) return NULL_POINTER;
    return node->get_state() == PCONNECTED ? SUCCESS : INVALID_STATE;
}

}  // namespace VYNFramework
