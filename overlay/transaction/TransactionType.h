// Type codes of the transaction kinds, as the factory of TransactionMgr makes them.
#pragma once

#include <cstdint>

namespace VYNFramework {

enum transaction_type : int32_t {
    LOCAL_BOOTSTRAP = 0,
    REMOTE_BOOTSTRAP = 1,
    LOCAL_JOIN = 2,
    REMOTE_JOIN = 3,
    LOCAL_SET_VALUE = 4,
    REMOTE_SET_VALUE = 5,
    LOCAL_GET_VALUE = 6,
    REMOTE_GET_VALUE = 7,
    LOCAL_EXCHANGE_TABLE = 8,
    REMOTE_EXCHANGE_TABLE = 9,
    LOCAL_KEEP_ALIVE = 10,
    REMOTE_KEEP_ALIVE = 11,
    LOCAL_SEND_MESSAGE = 12,
    REMOTE_CUSTOM_MSG_HANDLER = 13,
    LOCAL_CANCEL_TRANSACTION = 14,
    AUTHENTICATE_TO_SN = 15,
    LOCAL_LEAVE = 16,
    COMMON_REQUEST_TO_SN = 17,
    // Made by the inbound router only, never by the factory.
    COMMON_REQUEST_FROM_SN = 18,
};

// Codes the factory makes: 0..17.
inline constexpr int32_t kFactoryTypeCount = 18;
// Codes a kind may carry: 0..18.
inline constexpr int32_t kTransactionTypeCount = 19;

}  // namespace VYNFramework
