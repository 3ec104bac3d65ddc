// The process-wide call texts of 200 bytes: own number and password (from the configuration or a
// registration), calling and called number of the current call. Guarded by their mutex; the
// password is cleared at shut-down and never logged.
#pragma once

#include <mutex>

#include "agent/AgentText.h"

namespace morvik {

struct CallTexts {
    std::mutex mutex;
    char g_szUserNum[kAgentTextSize] = {};
    char g_szPassword[kAgentTextSize] = {};
    char g_szCalling[kAgentTextSize] = {};
    char g_szCalled[kAgentTextSize] = {};
};

// The process's texts (never freed: threads may read them up to the end of the process).
CallTexts& AgentCallTexts();

}  // namespace morvik
