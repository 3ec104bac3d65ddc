// PublishTable: the values this node has published and keeps alive, by resource id.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "timer/TimeValue.h"

namespace VYNFramework {

class Logger;

// One published resource as it was sent: enough to send it again.
struct PublishedResource {
    uint8_t content_type = 0;
    uint8_t sub_type = 0;  // 0 first publication, 1 refresh
    std::string id;        // the digest of the key (binary)
    std::string key;       // the key text
    std::string value;     // the compressed value (binary)
    std::string owner;     // the owner text
};

// One entry of the table.
struct IRO3 {
    PublishedResource resource;  // sub-type 1, its value saying "sub_type":"refresh"
    TimeValue refresh_interval;
    TimeValue expiry;
    TimeValue next_refresh;
    std::string last_set_key;  // transaction key of the set request that published it
};

// Threads: every operation takes the table's mutex; `for_due` and `take_all` call their sender
// with it held (the sender only starts transactions). Times are those of the owner's clock.
class PublishTable {
public:
    // Content types of resources, named in log lines.
    enum content_type : uint8_t { STRINGVAL = 4, SIP_CONTACT = 5 };
    static const char* content_type_name(uint8_t type);

    explicit PublishTable(Logger& log) : m_log(log) {}

    // Enters a resource just sent with `expires` seconds of life: an entry of the same key,
    // content type and owner is removed first; with expires 0 nothing is added. An entry of
    // another type or owner under the key stays, and the new one is then not kept.
    void update(const PublishedResource& sent, int expires, const std::string& set_key,
                const TimeValue& now);
    // Calls `send` for every entry whose next refresh is not later than `now` and moves its
    // next refresh to now + its interval (whatever `send` did).
    void for_due(const TimeValue& now, const std::function<void(const IRO3&)>& send);
    // A set request was answered with an expiry: entries it published refresh from now.
    void answered(const std::string& set_key, const TimeValue& now);
    // Calls `send` for every entry, then empties the table.
    void take_all(const std::function<void(IRO3&)>& send);
    void clear();
    // Removes the entries of content type `type` ("Erase sip resource %s" for each).
    void erase_content_type(uint8_t type);

    size_t size() const;
    // A copy of the entry under the hex text of a resource id, or false.
    bool find(const std::string& table_key, IRO3* out) const;

    // The table key of a resource id: its lowercase hex text.
    static std::string table_key(const std::string& id);

private:
    Logger& m_log;
    mutable std::mutex m_mutex;
    std::map<std::string, IRO3> m_entries;  // guarded by m_mutex
};

}  // namespace VYNFramework
