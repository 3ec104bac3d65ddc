#include "agent/PresenceTexts.h"

#include "overlay/Globals.h"

namespace morvik {

std::string PresencePublicationText(const std::string& user, int presence,
                                    const std::string& extraInfo) {
    return "UCS1{\"id\":\"" + user + "\",\"pres\":" + std::to_string(presence) +
           ",\"extraInfo\":\"" + extraInfo + "\"}";
}

std::string PresenceSubscriptionText(const std::string& user) {
    return "UCS2{\"id\":\"" + user + "\",\"msgId\":" + VYNFramework::kDigestNonce + "}";
}

}  // namespace morvik
