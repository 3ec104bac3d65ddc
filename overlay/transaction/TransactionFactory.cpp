/*
 * Turns a type code into a new transaction object through a table of function pointers, one slot
 * per code. The table fills itself on first use, and make and set_maker both reach it through
 * makers(). Slots are atomic, so a maker can be swapped while other threads create transactions.
 */
#include "transaction/TransactionFactory.h"

#include <array>
#include <atomic>

#include "transaction/AuthenticateToSN.h"
#include "transaction/CommonRequestFromSN.h"
#include "transaction/CommonRequestToSN.h"
#include "transaction/LocalBootstrap.h"
#include "transaction/LocalCancelTransaction.h"
#include "transaction/LocalExchangeTable.h"
#include "transaction/LocalGetValue.h"
#include "transaction/LocalJoin.h"
#include "transaction/LocalKeepAlive.h"
#include "transaction/LocalLeave.h"
#include "transaction/LocalSendMessage.h"
#include "transaction/LocalSetValue.h"
#include "transaction/RemoteGetValue.h"
#include "transaction/RemoteCustomMsgHandler.h"
#include "transaction/RemoteInert.h"
#include "transaction/RemoteKeepAlive.h"

namespace VYNFramework {
namespace {

using Maker = TransactionFactory::Maker;

// The kinds built so far; the others are added with their transactions.
struct MakerTable {
    std::array<std::atomic<Maker>, kTransactionTypeCount> makers;

    MakerTable() {
        // Every slot is nulled first, so a code without a set call below reads as null and make
        // returns null for it.
        for (auto& maker : makers) maker.store(nullptr);
        set<Local_Bootstrap>(LOCAL_BOOTSTRAP);
        set<Remote_Bootstrap>(REMOTE_BOOTSTRAP);
        set<Local_Join>(LOCAL_JOIN);
        set<Remote_Join>(REMOTE_JOIN);
        set<Local_Exchange_Table>(LOCAL_EXCHANGE_TABLE);
        set<Remote_Exchange_Table>(REMOTE_EXCHANGE_TABLE);
        set<Local_Keep_Alive>(LOCAL_KEEP_ALIVE);
        set<Remote_Keep_Alive>(REMOTE_KEEP_ALIVE);
        set<Local_Send_Message>(LOCAL_SEND_MESSAGE);
        set<Remote_Custom_Msg_Handler>(REMOTE_CUSTOM_MSG_HANDLER);
        set<Local_Cancel_Transaction>(LOCAL_CANCEL_TRANSACTION);
        set<Authenticate_To_SN>(AUTHENTICATE_TO_SN);
        set<Local_Leave>(LOCAL_LEAVE);
        set<Local_Set_Value>(LOCAL_SET_VALUE);
        set<Remote_Set_Value>(REMOTE_SET_VALUE);
        set<Local_Get_Value>(LOCAL_GET_VALUE);
        set<Remote_Get_Value>(REMOTE_GET_VALUE);
        set<CommonRequst_To_SN>(COMMON_REQUEST_TO_SN);
        set<CommonRequst_From_SN>(COMMON_REQUEST_FROM_SN);
    }

    template <class Kind>
    void set(int32_t type) {
        // The index is not range-checked here, so a code passed to set must lie in
        // 0..kTransactionTypeCount - 1.
        makers[static_cast<size_t>(type)].store(&TransactionFactory::make_kind<Kind>);
    }
};

std::array<std::atomic<Maker>, kTransactionTypeCount>& makers() {
    // A function-local static is built exactly once, even when several threads make the first call
    // together.
    static MakerTable table;
    return table.makers;
}

}  // namespace

Transaction* TransactionFactory::make(int32_t type) {
    if (type < 0 || type >= kTransactionTypeCount) return nullptr;
    // The slot is read once into a local, so the null test and the call use the same pointer even
    // if set_maker swaps the slot in between.
    const Maker maker = makers()[static_cast<size_t>(type)].load(std::memory_order_acquire);
    return maker ? maker() : nullptr;
}

TransactionFactory::Maker TransactionFactory::set_maker(int32_t type, Maker maker) {
    if (type < 0 || type >= kTransactionTypeCount) return nullptr;
    // The exchange stores and fetches in one step, so a caller can put the returned maker back
    // later. Null means either an empty slot or a code out of range.
    return makers()[static_cast<size_t>(type)].exchange(maker, std::memory_order_acq_rel);
}

}  // namespace VYNFramework
