#include "transaction/LocalLeave.h"

#include "ResultCode.h"
#include "node/LocalNode.h"
#include "protocol/VYNProtocolImp.h"

namespace VYNFramework {

int Local_Leave::check_state(LocalNode* node) {
    return require_connected(node);
}

int Local_Leave::excute() {
    int result = VYNProtocolImp::instance()->leave(m_message, m_param->get_transaction_id());
    // Disconnected before the first send: a leave that waits for that send returns with the state
    // already set, so a join that follows is never set back by this one.
    if (LocalNode* node = LocalNode::instance()) node->set_state(PDISCONNECTED);
    if (result == SUCCESS) {
        encode_request();
        result = send(flood_mode());
    }
    return result;
}

}  // namespace VYNFramework
