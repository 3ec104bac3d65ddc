/*
 * Builds one cancel message from the parameter, encodes it and sends it in the transaction's flood
 * mode.
 */
#include "transaction/LocalCancelTransaction.h"

#include "ResultCode.h"
#include "node/LocalNode.h"
#include "protocol/VYNProtocolImp.h"

namespace VYNFramework {

int Local_Cancel_Transaction::check_state(LocalNode* node) {
    return require_connected(node);
}

int Local_Cancel_Transaction::excute() {
    VYN_Param_Cancel* param = get_param();
    if (m_message == nullptr || param == nullptr) return NULL_POINTER;
    // The first id is this transaction's own, the second that of the transaction being cancelled.
    const int result = VYNProtocolImp::instance()->cancel(
        param->get_transaction_id(), param->get_cancel_transaction_id(), m_message);
    if (result != SUCCESS) return result;
    encode_request();
    return send(flood_mode());
}

}  // namespace VYNFramework
