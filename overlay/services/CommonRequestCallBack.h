// CommonRequestCallBack: receives the super node's answers to the library's own reports and
// logs them.
#pragma once

#include "log/Logger.h"
#include "node/AppCallbacks.h"

namespace VYNFramework {

// Called on the worker of the request's transaction; keeps no state.
class CommonRequestCallBack : public iCommonRequestCallback {
public:
    // Logs the answer; the info text shows as "NULL" when absent and "EMPTY" when empty. 0.
    int OnRequestResult(unsigned transaction_id, int code, int result, const char* info,
                        int length) override;

private:
    Logger m_log{"CommonRequestCallBack"};
};

}  // namespace VYNFramework
