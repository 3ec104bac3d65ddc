// KickNotice: the framework's own custom message that logs a user off ("USER_KICKED{json}").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VYNFramework {

struct KickNotice {
    // What a custom message text is to the framework.
    enum Kind {
        kPlain,   // no '{' that is neither the first nor the last character
        kOther,   // a command other than "USER_KICKED" before the '{'
        kKick,    // a notice, parsed
        kBroken,  // "USER_KICKED" whose argument lacks name, ip or port or does not parse
    };

    std::string name;
    std::string ip;
    uint16_t port = 0;
    std::string session;  // empty when the notice has none

    // Reads `length` bytes of `text`: the command before the first '{' (which may be neither the
    // first nor the last character) and its JSON argument from the brace on.
    static Kind read(const char* text, size_t length, KickNotice* out);
};

}  // namespace VYNFramework
