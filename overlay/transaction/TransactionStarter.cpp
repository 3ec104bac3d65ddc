/*
 * Creates a transaction, gives it its parameter and passes it to the dispatcher.
 */
#include "transaction/TransactionStarter.h"

#include "src/worker/VYNDispatcher.h"
#include "transaction/Transaction.h"
#include "transaction/TransactionMgr.h"
#include "transaction/VYNParam.h"

namespace VYNFramework {

uint32_t start_transaction(int32_t type, VYN_Param* param) {
    uint32_t id = 0;
    Transaction* transaction = TransactionMgr::instance()->create_transaction(type, &id);
    // The id is stored before adoption, so on_param_set already sees it.
    if (param != nullptr) param->set_transaction_id(id);
    if (transaction == nullptr || param == nullptr || !transaction->adopt_param(param)) {
        // A refused parameter still belongs to this function, so both objects are deleted here.
        delete param;
        delete transaction;
        return 0;
    }
    VYNDispatcher::instance()->dispatch(transaction);
    // The local copy is returned because the worker may already have deleted the transaction.
    return id;
}

}  // namespace VYNFramework
