/*
 * Carries out the events that name a transaction only by id. Each run looks the transaction up
 * afresh, calls it if it still exists, and then deletes the handler, so a handler is good for one
 * run. A terminate command can also follow a chain to its present transaction.
 */
#include "ResultCode.h"
#include "node/AppCallbacks.h"
#include "src/worker/VYNDispatcher.h"
#include "transaction/Transaction.h"
#include "transaction/TransactionExpiresIndication.h"
#include "transaction/TransactionMgr.h"
#include "transaction/TransactionRetransmitIndication.h"
#include "transaction/TransactionTerminateCmd.h"

namespace VYNFramework {

int Transaction_Retransmit_Indication::run() {
    int result = TRANSC_NOT_EXIST;
    if (Transaction* transaction = TransactionMgr::instance()->find_transaction(m_id)) {
        result = transaction->check_recursion();
    }
    delete this;
    return result;
}

int Transaction_Expires_Indication::run() {
    int result = TRANSC_NOT_EXIST;
    if (Transaction* transaction = TransactionMgr::instance()->find_transaction(m_id)) {
        result = transaction->handle_timeout();
    } else {
        log(3, "Can't not find transaction by id %s,may be lost or completed", m_id.c_str());
    }
    delete this;
    return result;
}

int Transaction_Terminate_Cmd::run() {
    TransactionMgr* mgr = TransactionMgr::instance();
    int result = SUCCESS;
    if (Transaction* transaction = mgr->find_transaction(m_id)) {
        log(9, "Found transaction %x in target thread,will terminate", m_numeric_id);
        result = transaction->handle_terminate(m_callback);
    } else {
        uint32_t header = 0;
        // The named transaction is gone; its chain may have moved on to another one. Without such
        // a header nothing is left to cancel, and the callback is told at once.
        if (mgr->get_chain_header(m_chain_id, &header) != SUCCESS || header == 0) {
            if (m_callback != nullptr) m_callback->OnCancel(m_chain_id, 0);
        } else {
            // A fresh command is needed because its channel is the new id and this one is deleted
            // below.
            VYNDispatcher::instance()->dispatch(new Transaction_Terminate_Cmd(
                mgr->make_transaction_id(header), header, m_callback, m_chain_id));
            result = CONTINUE;
        }
    }
    delete this;
    return result;
}

}  // namespace VYNFramework
