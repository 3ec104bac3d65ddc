// The double's answers to lookups: the records put under a key and the value the client stored
// there, in a sequence of responses numbered by response id, the last one flagged as the end.
#include <algorithm>
#include <cstring>

#include "node/JsonText.h"
#include "platform/quicklz/QuickLz.h"
#include "testing/supernode/SuperNodeDouble.h"

namespace lumavo::doubles {

using VYNFramework::VYNPMessage;

namespace {

// AnswerLookup copies the result of compress into a resource, so this bounds the value part of a
// single response.
constexpr size_t kValueRoom = 1400;  // a compressed value on the wire
constexpr size_t kTextRoom = 8192;

std::string compress(const std::string& text) {
    char out[kValueRoom];
    const size_t n = quicklz::compress(text.data(), text.size(), out, sizeof out);
    // The compressed bytes are binary and may contain zeros, so the string is built from the
    // length and not from a terminator.
    return std::string(out, n);
}

// The stored value as an element of a "resource" array: the published JSON object, or the
// text as its "value" when it is not one.
VYNFramework::JsonDoc resource_item(const std::string& compressed) {
    char text[kTextRoom];
    const long n = quicklz::decompress(compressed.data(), compressed.size(), text, sizeof text);
    // A result of zero or less counts as empty text and is not used as a length.
    const std::string plain = n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
    VYNFramework::JsonDoc item = VYNFramework::parse_json(plain.data(), plain.size());
    // Valid JSON that is not an object also takes the "value" form: the text 42 becomes
    // {"value":"42"}.
    if (item && cJSON_IsObject(item.get())) return item;
    item = VYNFramework::new_json_object();
    cJSON_AddStringToObject(item.get(), "value", plain.c_str());
    return item;
}

// One record of another publisher as an element of a "resource" array. A value that is a JSON
// object is the item itself, with "key" and "owner" added when it has none.
cJSON* record_item(const std::string& key, const std::string& owner, const std::string& value) {
    VYNFramework::JsonDoc whole = VYNFramework::parse_json(value.data(), value.size());
    if (whole && cJSON_IsObject(whole.get())) {
        // cJSON_HasObjectItem ignores letter case, so a value that has "Key" gets no second "key".
        // A key or owner already in the value is kept, even when it differs from the one given to
        // Put.
        if (!cJSON_HasObjectItem(whole.get(), "key"))
            cJSON_AddStringToObject(whole.get(), "key", key.c_str());
        if (!cJSON_HasObjectItem(whole.get(), "owner"))
            cJSON_AddStringToObject(whole.get(), "owner", owner.c_str());
        // The caller receives a raw pointer and owns it; LookupValue hands it on to the array,
        // which frees it with the root.
        return whole.release();
    }
    cJSON* item = cJSON_CreateObject();
    cJSON_AddStringToObject(item, "key", key.c_str());
    cJSON_AddStringToObject(item, "owner", owner.c_str());
    cJSON_AddStringToObject(item, "value", value.c_str());
    return item;
}

}  // namespace

// The answer used when a node has no script. Response 1 is there to carry the value; response 2 is
// flagged last, so AnswerLookup sends it with the key alone.
SnLookupAnswer SuperNodeDouble::StoredLookup() {
    SnLookupAnswer answer;
    answer.responses.resize(2);
    answer.responses[0].response_id = 1;
    answer.responses[1].response_id = 2;
    answer.responses[1].last = true;
    answer.responses[1].proceed = false;
    return answer;
}

// Replaces an earlier script of the node. It serves every further lookup there, unless its `once`
// is set, in which case AnswerLookup drops it after one use.
void SuperNodeDouble::ScriptLookup(int node, SnLookupAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lookups[node] = std::move(answer);
}

// Returns true at once when a held response is already queued, and false on time-out. AnswerLookup
// signals m_changed after it queues held responses.
bool SuperNodeDouble::WaitHeld(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] {
        return std::any_of(m_pending.begin(), m_pending.end(),
                           [](const Pending& pending) { return pending.held; });
    });
}

void SuperNodeDouble::ReleaseHeld() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Pending& pending : m_pending) {
            if (!pending.held) continue;
            pending.held = false;
            // The due time set at queueing is replaced by the moment of release. Entries that were
            // not held keep theirs.
            pending.due = SnClock::now();
        }
    }
    Wake();
}

// Keeps one record per owner under a key: a second Put by the same owner changes the value in
// place, and a new owner goes to the end. Lookups therefore list owners in the order of their
// first Put.
void SuperNodeDouble::Put(const std::string& key, const std::string& owner,
                          const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& records = m_records[key];
    for (auto& record : records) {
        if (record.first == owner) {
            record.second = value;
            return;
        }
    }
    records.emplace_back(owner, value);
}

bool SuperNodeDouble::Withdraw(const std::string& key, const std::string& owner) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_records.find(key);
    if (it == m_records.end()) return false;
    auto& records = it->second;
    const auto gone = std::remove_if(records.begin(), records.end(),
                                     [&](const auto& record) { return record.first == owner; });
    // Must be worked out before the erase, which invalidates `gone`.
    const bool found = gone != records.end();
    records.erase(gone, records.end());
    // Drops the key with its last record, so m_records holds no empty lists. `records` refers into
    // the erased entry and must not be used after this.
    if (records.empty()) m_records.erase(it);
    return found;
}

// Builds the compressed value of one response. A scripted text wins over everything, even over
// `miss`; otherwise the records and the stored value are listed, or a miss is reported in the name
// of node `named`. It takes m_mutex itself, so the caller must not hold it.
std::string SuperNodeDouble::LookupValue(const SnLookupResponse& response, const std::string& key,
                                         int named) const {
    if (!response.text.empty()) return compress(response.text);
    std::string stored;
    std::vector<std::pair<std::string, std::string>> records;
    if (!response.miss) {
        // Copies what is needed under the lock, so that the JSON is built and compressed without
        // it. A scripted miss skips this and leaves both empty, which gives the same answer as an
        // unknown key.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find(key);
        if (it != m_values.end()) stored = it->second;
        auto put = m_records.find(key);
        if (put != m_records.end()) records = put->second;
    }
    VYNFramework::JsonDoc root = VYNFramework::new_json_object();
    if (stored.empty() && records.empty()) {
        cJSON_AddNumberToObject(root.get(), "miss", 1);
        cJSON_AddStringToObject(root.get(), "sn", m_nodes[named].name.c_str());
    } else {
        cJSON* list = cJSON_AddArrayToObject(root.get(), "resource");
        for (const auto& [owner, value] : records) {
            cJSON_AddItemToArray(list, record_item(key, owner, value));
        }
        // The value from m_values is still compressed, unlike the records, and comes after them in
        // the list.
        if (!stored.empty()) cJSON_AddItemToArray(list, resource_item(stored).release());
    }
    return compress(VYNFramework::print_json(root.get()));
}

// Sends one message for each response of the node's script, or of StoredLookup when there is none,
// in order. With `hold` set they are queued in m_pending for ReleaseHeld instead of being sent.
void SuperNodeDouble::AnswerLookup(int node, const VYNPMessage& request, const std::string& ip,
                                   uint16_t port, bool wrapped) {
    SnLookupAnswer answer = StoredLookup();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_lookups.find(node);
        if (it != m_lookups.end()) {
            // Copied before the erase, since the script may go away here and the loop below runs
            // without the lock.
            answer = it->second;
            if (answer.once) m_lookups.erase(it);
        }
    }
    const VYNFramework::type12_attr& asked = request.attr12;
    // The name is taken by its length, and a negative length counts as an empty key.
    const std::string key(asked.name.text,
                          static_cast<size_t>(asked.name.length > 0 ? asked.name.length : 0));
    std::vector<Pending> held;
    for (const SnLookupResponse& response : answer.responses) {
        SnAnswer base;
        base.status = response.status;
        base.next_hops = response.next_hops;
        VYNPMessage out;
        BuildAnswer(node, request, base, ip, port, out);
        // A response can speak for another node: as_node changes the peer info and the "sn" of a
        // miss, while the message still leaves from `node`.
        const int named = response.as_node >= 0 ? response.as_node : node;
        out.peer_info = PeerInfo(named);
        // Response id 0 means that the attribute is left out altogether.
        if (response.response_id != 0) {
            out.attr38.present = true;
            out.attr38.value = response.response_id;
        }
        out.attr39.present = true;
        out.attr39.last_response = response.last ? 1 : 0;
        out.attr39.continue_flag = response.proceed ? 1 : 0;
        // Every response names the key; the end carries no value.
        VYNFramework::resourceobject resource;
        resource.clear();
        resource.present = true;
        resource.name.present = true;
        resource.name.length = static_cast<int32_t>(key.size());
        std::memcpy(resource.name.text, key.data(), key.size());
        if (!response.last) {
            const std::string value = LookupValue(response, key, named);
            resource.sub25.present = true;
            resource.sub25.length = static_cast<int32_t>(value.size());
            std::memcpy(resource.sub25.text, value.data(), value.size());
        }
        // A bare response goes out without any resource, so without the key too.
        if (!response.bare) out.resources.push_back(resource);
        unsigned char buffer[kTextRoom];
        const int length = out.encode(buffer, sizeof buffer);
        // A response that cannot be encoded is skipped; the others still go out.
        if (length <= 0) continue;
        std::string bytes(reinterpret_cast<char*>(buffer), static_cast<size_t>(length));
        if (answer.hold) {
            held.push_back({SnClock::now(), node, std::move(bytes), ip, port, wrapped, true});
        } else {
            Transmit(node, bytes, ip, port, wrapped);
        }
    }
    if (held.empty()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The whole sequence is added under one lock, so a thread woken from WaitHeld finds all of
        // it and a ReleaseHeld cannot split it.
        m_pending.insert(m_pending.end(), held.begin(), held.end());
    }
    m_changed.notify_all();
}

}  // namespace lumavo::doubles
