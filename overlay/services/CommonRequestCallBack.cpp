/*
 * Turns each answer to a common request into one info log line and returns 0.
 */
#include "services/CommonRequestCallBack.h"

#include <cstring>
#include <string>

namespace VYNFramework {

int CommonRequestCallBack::OnRequestResult(unsigned transaction_id, int code, int result,
                                           const char* info, int length) {
    std::string text;
    if (info == nullptr) {
        text = "NULL";
    } else if (length <= 0 || *info == '\0') {
        text = "EMPTY";
    } else {
        // The scan stops at length, so info needs no terminator; "ok" followed by a NUL logs two
        // characters even with length 5.
        text.assign(info, strnlen(info, static_cast<size_t>(length)));
    }
    m_log.info("CommonRequest OnRequestResult uiTransId %u code %d response result %d info \"%s\"",
               transaction_id, code, result, text.c_str());
    return 0;
}

}  // namespace VYNFramework
