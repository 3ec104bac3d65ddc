// ValueCheck: checks a published value text and completes it before it is sent.
#pragma once

#include <string>

namespace VYNFramework {

class Logger;

// What the check adds to a value: the location data the super node reported to the client and
// the node's service identity.
struct NodeFacts {
    bool has_domain = false, has_mapped_domain = false, has_isp = false, has_mapped_isp = false;
    std::string domain, mapped_domain, isp, mapped_isp;
    int service_type = 0;  // 0: not a service node
    std::string user_name;

    // The client node's facts now.
    static NodeFacts of_client();
};

// A value text that passed the check.
struct CheckedValue {
    static constexpr int kDefaultExpires = 60;  // seconds

    std::string text;   // the text to publish (reprinted compactly when completed)
    std::string value;  // its "value"
    std::string owner;  // its "owner" when that is a text, else empty
    bool vynp = false;  // "type" is exactly "vynp": the value is an address of this node
    int expires = kDefaultExpires;
};

// Parses `length` bytes of `text` as a JSON object and requires "key", "value" (both texts),
// "owner", "type" and "from" with "ht", "tt", "ip" and "port" (the first missing one is logged
// at error level). Then adds to "load_info" (made when missing) each of "domain",
// "mapped_domain", "isp" and "mapped_isp" the client has and the object lacks, and for a service
// node replaces "service_name" with the user name. INVALID_PARAM for a text that fails, else
// SUCCESS with `out` filled. Pure: touches nothing but `out` and the log.
int check_value(const char* text, int length, const NodeFacts& facts, Logger& log,
                CheckedValue* out);

}  // namespace VYNFramework
