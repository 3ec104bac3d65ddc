// The texts the agent sends to the presence server: publication (UCS1), subscription (UCS2),
// digest login (UCS4), heartbeat (UCS7) and token login (UCS8). Values go in as given; the
// login answer is appended by the sender.
#pragma once

#include <string>

namespace morvik {

// "UCS1{"id":"<user>","pres":<presence>,"extraInfo":"<extra>"}"
std::string PresencePublicationText(const std::string& user, int presence,
                                    const std::string& extraInfo);
// "UCS2{"id":"<user>","msgId":<the digest nonce>}"
std::string PresenceSubscriptionText(const std::string& user);
// "UCS4" and {"mobile":<user>,"password":<digest>,"salt":""} in cJSON's formatted form.
std::string DigestLoginText(const std::string& user, const std::string& digest);
// "UCS7{"id":"<user>"}"
std::string PresenceHeartbeatText(const std::string& user);
// "UCS8{"id":"<user>","msgId":0,"extraInfo":"<extra>"}"
std::string TokenLoginText(const std::string& user, const std::string& extraInfo);

}  // namespace morvik
