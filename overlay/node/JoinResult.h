// JoinResult: the outcome of one join attempt, passed from the transactions to the join exports.
#pragma once

#include <cstdint>

#include "ResultCode.h"

namespace VYNFramework {

struct LogonInfo;  // one other logon of the same user (the login's record)

// Copied by value through the node's join-result queue. `logons` is allocated by the producer
// and freed by the consumer. A default record (code BOOTSTRAP_FAIL) is what a waiter that timed
// out keeps.
struct JoinResult {
    uint32_t transaction_id = 0;    // 0 when the outcome arose before a request existed
    int32_t code = BOOTSTRAP_FAIL;  // result code or response status; 0: joined and logged in
    LogonInfo* logons = nullptr;
    int32_t logon_count = 0;
};

}  // namespace VYNFramework
