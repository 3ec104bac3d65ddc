/*
 * Parses the JSON text of a look-up answer into server records with a lower-case address of the
 * form protocol:ip:port. Entries that lack a field or have an unusable address are skipped, so one
 * bad entry does not cost the others. The callers compare servers by this address text, which is
 * why it is rebuilt in a single spelling.
 */
#include "services/UcsRecords.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "log/Logger.h"
#include "node/JsonText.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

const char* const kAddressKinds[] = {"host", "svrreflex", "peerreflex", "relay"};

std::string lower_text(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A decimal port 1..65535, else 0.
uint16_t port_of(const std::string& text) {
    // Five digits at most keep the sum below 100000, so it cannot overflow. "00080" gives 80,
    // while "70000" and "000080" give 0.
    if (text.empty() || text.size() > 5) return 0;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// The address text of a value: its kind prefix removed; empty without a ":".
std::string address_of(const std::string& value) {
    const std::string text = lower_text(value);
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return "";
    const std::string head = text.substr(0, colon);
    for (const char* kind : kAddressKinds) {
        // "Relay:UDP:x:80" becomes "udp:x:80", whereas "udp:x:80" has no kind in front and is
        // returned whole.
        if (head == kind) return text.substr(colon + 1);
    }
    return text;
}

}  // namespace

std::vector<UcsRecord> read_ucs_records(const char* text, size_t length, const std::string& key,
                                        Logger& log) {
    std::vector<UcsRecord> records;
    if (text == nullptr || length == 0) {
        log.error("Empty string in InGetValue status");
        return records;
    }
    // Text beyond kMaxUcsAnswer is cut off before parsing, which bounds the work for one answer.
    const std::string answer(text, std::min(length, kMaxUcsAnswer));
    JsonDoc doc = parse_json(answer.data(), answer.size());
    if (!doc) {
        log.error("Fail to parse json string of %zu bytes", answer.size());
        return records;
    }
    const cJSON* resources = cJSON_GetObjectItem(doc.get(), "resource");
    // Also catches a missing "resource", since cJSON_IsArray is false for null.
    if (!cJSON_IsArray(resources)) {
        log.error("Fail to parse resource item from json string of %zu bytes", answer.size());
        return records;
    }
    if (cJSON_GetArraySize(resources) == 0) {
        log.error("Fail to parse resource size from json string of %zu bytes", answer.size());
        return records;
    }
    std::set<std::string> seen;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, resources) {
        UcsRecord record;
        std::string value;
        // With a key given by the caller, an entry needs no "key" of its own and takes the
        // caller's name below.
        const bool named = !key.empty() || json_string(item, "key", &record.name);
        if (!named || !json_string(item, "owner", &record.owner) ||
            !json_string(item, "value", &value)) {
            continue;
        }
        if (!key.empty()) record.name = key;
        record.address = address_of(value);
        if (record.address.empty()) continue;
        std::string port;
        Transport::split_address(record.address.c_str(), &record.ip, &port, &record.protocol);
        record.port = port_of(port);
        log.debug("Get a ucs name:%s,%s:%s:%s", record.name.c_str(), record.protocol.c_str(),
                  record.ip.c_str(), port.c_str());
        if (record.ip.empty() || record.port == 0) {
            log.error("Ucs record %s skipped: no ip or no port 1..65535", record.address.c_str());
            continue;
        }
        // One spelling per server, whatever separators the value had.
        record.address = record.protocol + ":" + record.ip + ":" + std::to_string(record.port);
        // The first entry for an address wins; a later one is dropped even if its owner differs.
        // Ports "080" and "80" count as the same.
        if (!seen.insert(record.address).second) continue;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace VYNFramework
