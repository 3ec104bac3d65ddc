// The presence-server texts the call manager sends: publication (UCS1) and subscription (UCS2).
#pragma once

#include <string>

namespace morvik {

// "UCS1{"id":"<user>","pres":<presence>,"extraInfo":"<extra>"}"
std::string PresencePublicationText(const std::string& user, int presence,
                                    const std::string& extraInfo);
// "UCS2{"id":"<user>","msgId":<the digest nonce>}"
std::string PresenceSubscriptionText(const std::string& user);

}  // namespace morvik
