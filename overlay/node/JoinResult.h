// JoinResult: the outcome of one join attempt, passed from the transactions to the join exports.
#pragma once

#include <cstdint>
#include <vector>

#include "ResultCode.h"
#include "node/LogonInfo.h"

namespace VYNFramework {

// Copied or moved through the node's join-result queue. The record owns its logon records, so a
// result dropped from a full queue or cleared from it frees them. A default record (code
// BOOTSTRAP_FAIL) is what a waiter that timed out keeps.
struct JoinResult {
    uint32_t transaction_id = 0;    // 0 when the outcome arose before a request existed
    int32_t code = BOOTSTRAP_FAIL;  // result code or response status; 0: joined and logged in
    // The other logons of a 410 login answer: one record per element of its "logon" array,
    // elements that lack a key leaving their record zero at the end.
    std::vector<LogonInfo> logons;

    int32_t logon_count() const { return static_cast<int32_t>(logons.size()); }
};

}  // namespace VYNFramework
