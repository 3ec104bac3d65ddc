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
    if (result == SUCCESS) {
        encode_request();
        result = send(flood_mode());
    }
    if (LocalNode* node = LocalNode::instance()) node->set_state(PDISCONNECTED);
    return result;
}

}  // namespace VYNFramework
