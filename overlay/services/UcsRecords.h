// Reading presence-server records out of a value look-up answer: {"resource":[{"key", "owner",
// "value"}, ...]} whose values name a server as [kind ":"] protocol ":" ip ":" port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VYNFramework {

class Logger;

// One usable server record.
struct UcsRecord {
    std::string name;     // the record's key (or the look-up's key)
    std::string owner;    // the publishing owner
    std::string address;  // protocol ":" ip ":" port, lower case, the port in decimal
    std::string protocol;
    std::string ip;
    uint16_t port = 0;
};

// The servers of one answer, in order; the text is read whole up to kMaxAnswer bytes. Items
// without "owner" or "value" (or "key", unless `key` is given) are skipped; so are values
// without ":", records with an empty ip or a port that is not a decimal 1..65535 (logged), and
// an address met before in the same answer. Broken JSON or a missing or empty "resource" array
// gives none (logged at error level).
std::vector<UcsRecord> read_ucs_records(const char* text, size_t length, const std::string& key,
                                        Logger& log);

inline constexpr size_t kMaxUcsAnswer = 5600;

}  // namespace VYNFramework
