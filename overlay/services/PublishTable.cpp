/*
 * Remembers published resources and sends them again before they run out. update stores a copy
 * whose value is rewritten as a refresh; for_due then sends what is due and sets the next time,
 * and answered restarts that time when the set request is confirmed. Entries leave by an update
 * with expiry 0, by content type or all at once. Callers pass in the current time, so the table
 * reads no clock itself.
 */
#include "services/PublishTable.h"

#include "comlib/HexString.h"
#include "log/Logger.h"
#include "services/StoredValue.h"

namespace VYNFramework {
namespace {

// Rows of the content-type names.
constexpr const char* kContentTypeNames[] = {
    "User-Info", "STUN", "STUN+TURN", "STURN+TURN+ICE", "STRINGVAL", "SIP-CONTACT", "eSTUN_PORT"};

}  // namespace

const char* PublishTable::content_type_name(uint8_t type) {
    // The type is the index into the names: 4 gives "STRINGVAL", 5 "SIP-CONTACT", and 7 or more
    // "Unknown". The order of the rows must keep matching the enum.
    return type < std::size(kContentTypeNames) ? kContentTypeNames[type] : "Unknown";
}

std::string PublishTable::table_key(const std::string& id) {
    return comLib::to_hex_string(reinterpret_cast<const unsigned char*>(id.data()),
                                 static_cast<int32_t>(id.size()));
}

// The old entry goes before the new one is built, so if the value cannot be rewritten the resource
// is in the table no longer.
void PublishTable::update(const PublishedResource& sent, int expires, const std::string& set_key,
                          const TimeValue& now) {
    const std::string key = table_key(sent.id);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it != m_entries.end() && it->second.resource.content_type == sent.content_type &&
        it->second.resource.owner == sent.owner) {
        m_log.debug("Will remove resource key=%s,type=%s,owner=%s from publish table", key.c_str(),
                    content_type_name(sent.content_type), sent.owner.c_str());
        m_entries.erase(it);
    }
    if (expires == 0) return;

    IRO3 entry;
    entry.resource = sent;
    entry.resource.sub_type = 1;
    std::string text;
    // The sub-type also stands inside the compressed JSON, so the value is unpacked, changed and
    // packed again; setting the field alone would leave the two at odds.
    if (!decompress_value(sent.value, &text)) {
        m_log.error("Resource key=%s not kept: its value cannot be read back", key.c_str());
        return;
    }
    m_log.debug("Before=====%s", text.c_str());
    text = with_member(text, "sub_type", "refresh");
    m_log.debug("After=====%s", text.c_str());
    if (text.empty() || compress_value(text, &entry.resource.value) != 0) {
        m_log.error("Resource key=%s not kept: its refresh does not fit %d bytes", key.c_str(),
                    kStoredValueSize);
        return;
    }
    // Refreshing at half the life leaves time before expiry: 3600 s gives a refresh after 1800 s.
    // The division drops a remainder, so 61 gives 30.
    entry.refresh_interval = TimeValue(expires / 2, 0);
    entry.expiry = TimeValue(expires, 0);
    entry.next_refresh = now + entry.refresh_interval;
    entry.last_set_key = set_key;
    m_entries.emplace(key, std::move(entry));
}

// The sender must not call back into the table, since the mutex is not recursive.
void PublishTable::for_due(const TimeValue& now, const std::function<void(const IRO3&)>& send) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [key, entry] : m_entries) {
        if (entry.next_refresh > now) continue;
        send(entry);
        // Counts from now, not from the missed time, so a late pass sends an entry once: with an
        // interval of 1800, one due at 1800 but sent at 1900 is next due at 3700.
        entry.next_refresh = now + entry.refresh_interval;
    }
}

void PublishTable::answered(const std::string& set_key, const TimeValue& now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [key, entry] : m_entries) {
        if (entry.last_set_key == set_key) entry.next_refresh = now + entry.refresh_interval;
    }
}

// The sender gets each entry writable and may alter it, as the table drops them all right after.
void PublishTable::take_all(const std::function<void(IRO3&)>& send) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [key, entry] : m_entries) send(entry);
    m_entries.clear();
}

void PublishTable::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.debug("Clear publish table");
    m_entries.clear();
}

void PublishTable::erase_content_type(uint8_t type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.resource.content_type != type) {
            ++it;
            continue;
        }
        m_log.debug("Erase sip resource %s", it->first.c_str());
        // erase returns the next entry; stepping on from the removed one would be invalid.
        it = m_entries.erase(it);
    }
}

size_t PublishTable::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

bool PublishTable::find(const std::string& table_key, IRO3* out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(table_key);
    if (it == m_entries.end()) return false;
    // A null out makes this a plain test for presence.
    if (out) *out = it->second;
    return true;
}

}  // namespace VYNFramework
