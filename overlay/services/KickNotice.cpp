/*
 * Sorts a custom message text by what stands before its first brace and, for a kick command, fills
 * the notice from the JSON after it. The caller's fields are meaningful only when kKick is
 * returned.
 */
#include "services/KickNotice.h"

#include <cstring>

#include "node/JsonText.h"

namespace VYNFramework {

KickNotice::Kind KickNotice::read(const char* text, size_t length, KickNotice* out) {
    if (text == nullptr || length == 0) return kPlain;
    const void* found = std::memchr(text, '{', length);
    if (found == nullptr) return kPlain;
    const size_t brace = static_cast<size_t>(static_cast<const char*>(found) - text);
    if (brace == 0 || brace == length - 1) return kPlain;
    static constexpr char kCommand[] = "USER_KICKED";
    // sizeof counts the closing zero, so the brace must stand at index 11; comparing the length
    // first turns "USER_KICKED2{" (index 12) into kOther.
    if (brace != sizeof kCommand - 1 || std::memcmp(text, kCommand, brace) != 0) return kOther;

    JsonDoc doc = parse_json(text + brace, length - brace);
    int port = 0;
    if (!cJSON_IsObject(doc.get()) || !json_string(doc.get(), "name", &out->name) ||
        !json_string(doc.get(), "ip", &out->ip) || !json_number(doc.get(), "port", &port)) {
        return kBroken;
    }
    out->port = static_cast<uint16_t>(port);
    // The session is optional: clearing it first keeps a reused notice from showing an earlier
    // one.
    out->session.clear();
    json_string(doc.get(), "session", &out->session);
    return kKick;
}

}  // namespace VYNFramework
