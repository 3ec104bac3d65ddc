/*
 * Builds the messages for the presence server as a four-character tag with a JSON object directly
 * behind it. The digest login goes through cJSON, which escapes its values and spreads the object
 * over several lines; the others are joined by hand on one line. No function keeps state between
 * calls.
 */
#include "agent/PresenceTexts.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <memory>

#include "overlay/Globals.h"

namespace morvik {
namespace {

struct PresenceJsonFree {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};

}  // namespace

std::string PresencePublicationText(const std::string& user, int presence,
                                    const std::string& extraInfo) {
    return "UCS1{\"id\":\"" + user + "\",\"pres\":" + std::to_string(presence) +
           ",\"extraInfo\":\"" + extraInfo + "\"}";
}

std::string PresenceSubscriptionText(const std::string& user) {
    return "UCS2{\"id\":\"" + user + "\",\"msgId\":" + VYNFramework::kDigestNonce + "}";
}

std::string DigestLoginText(const std::string& user, const std::string& digest) {
    std::unique_ptr<cJSON, PresenceJsonFree> root(cJSON_CreateObject());
    cJSON_AddStringToObject(root.get(), "mobile", user.c_str());
    cJSON_AddStringToObject(root.get(), "password", digest.c_str());
    cJSON_AddStringToObject(root.get(), "salt", "");
    char* printed = cJSON_Print(root.get());
    // If cJSON cannot print the object, the caller gets this bare tag.
    std::string text = "UCS4";
    if (printed) {
        text += printed;
        // The buffer holds the digest, so it is zeroed before cJSON_free gives it back.
        std::fill(printed, printed + std::char_traits<char>::length(printed), '\0');
        cJSON_free(printed);
    }
    return text;
}

std::string PresenceHeartbeatText(const std::string& user) {
    return "UCS7{\"id\":\"" + user + "\"}";
}

std::string TokenLoginText(const std::string& user, const std::string& extraInfo) {
    return "UCS8{\"id\":\"" + user + "\",\"msgId\":0,\"extraInfo\":\"" + extraInfo + "\"}";
}

}  // namespace morvik
