// Texts from the presence server: the presence array (UCS0), the login answer (UCS5) and error
// reports (UCS6).
#include <cjson/cJSON.h>

#include <cstdlib>

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/overlay/CVYNClient.h"

namespace morvik {
namespace {

constexpr int kUcsHeartbeatOffSeconds = 45;

struct UcsJsonFree {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};

// -2 "Password Error!", -8 "Inactive account!", -93 "No such user!", others "Error!".
void ReportLoginRefusal(int status) {
    switch (status) {
    case -2: CCallManager::ReportCallMsg(21, 602, "Password Error!"); break;
    case -8: CCallManager::ReportCallMsg(21, 608, "Inactive account!"); break;
    case -93: CCallManager::ReportCallMsg(21, 693, "No such user!"); break;
    default: CCallManager::ReportCallMsg(21, 600, "Error!"); break;
    }
}

}  // namespace

void CVYNClient::OnUcsText(const std::string& text) {
    CAgentLog& log = CAgentLog::Instance();
    if (text.size() < 4) return;
    std::string kind = text.substr(0, 4);
    if (kind == "UCS0") {
        size_t open = text.find('[');
        if (open == std::string::npos) return;
        std::string array = text.substr(open, text.size() - open - 1);
        CCallManager::ReportCallMsg(5, 0, array.c_str());
        return;
    }
    std::unique_ptr<cJSON, UcsJsonFree> root(
        cJSON_ParseWithLength(text.data() + 4, text.size() - 4));
    if (!root || !cJSON_IsObject(root.get())) {
        log.Info("Authentication  response, Not JSON.\n");
        return;
    }
    cJSON* status = cJSON_GetObjectItemCaseSensitive(root.get(), "status");
    if (kind == "UCS6") {
        if (!cJSON_IsString(status)) return;
        int code = std::atoi(status->valuestring);
        if (code == 0) return;
        log.Info("UCS Error, error code: [%d]", code);
        CCallManager::ReportUCSError(code);
        return;
    }
    if (!cJSON_IsNumber(status)) return;
    // Only the one answer to a login text the agent sent counts.
    if (!m_bUcsLoginPending.exchange(false)) {
        log.Info("UCS5 without a login, dropped.");
        return;
    }
    if (status->valueint == 0) {
        cJSON* user = cJSON_GetObjectItemCaseSensitive(root.get(), "user");
        cJSON* uid = cJSON_IsObject(user) ? cJSON_GetObjectItemCaseSensitive(user, "uid") : nullptr;
        SetUcsAnswer(cJSON_IsString(uid) ? uid->valuestring : "");
        return;
    }
    ReportLoginRefusal(status->valueint);
    log.Info("UCS Authentication Failure.");
    VYNImports().setPresenceHeartbeat("", kUcsHeartbeatOffSeconds);
    {
        // The refusal is the answer: a waiting login ends at once with -1.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strUcsAnswer.clear();
    }
    m_bUcsAnswered.store(true);
}

}  // namespace morvik
