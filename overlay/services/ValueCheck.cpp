/*
 * Validates a JSON value text, adds facts about the local node to it and extracts the fields
 * needed for publishing. NodeFacts::of_client takes a snapshot of the client, and check_value
 * works on that snapshot alone, so it can run without a client. Required members are tested before
 * anything is added, and the output text is made after all additions, so the order of the steps
 * matters.
 */
#include "services/ValueCheck.h"

#include <cstdlib>

#include "ResultCode.h"
#include "log/Logger.h"
#include "node/Client.h"
#include "node/JsonText.h"

namespace VYNFramework {
namespace {

struct Required {
    const char* name;
    const char* missing;
};

constexpr Required kMembers[] = {{"key", "String without key"},
                                 {"value", "String without value"},
                                 {"owner", "String without owner"},
                                 {"type", "String without type"},
                                 {"from", "String without from"}};
constexpr Required kFromMembers[] = {{"ht", "String without from-ht"},
                                     {"tt", "String without from-tt"},
                                     {"ip", "String without from-ip"},
                                     {"port", "String without from-port"}};

bool has_member(const cJSON* object, const Required& member) {
    // The choice rests on the first letter alone, so a new table entry starting with 'k' or 'v'
    // would have to be a text as well.
    const cJSON* item = cJSON_GetObjectItem(object, member.name);
    // "key" and "value" are read as texts; the others only need to be there.
    const bool text_needed = member.name[0] == 'k' || member.name[0] == 'v';
    return item != nullptr && (!text_needed || cJSON_IsString(item));
}

// Appends name = text to "load_info" (made when missing) unless it has that member.
bool add_location(cJSON* root, const char* name, const std::string& text) {
    cJSON* info = cJSON_GetObjectItem(root, "load_info");
    if (info == nullptr) info = cJSON_AddObjectToObject(root, "load_info");
    // A "load_info" that is present but not an object is left as it is and gets nothing; the same
    // test catches a null from a failed creation. A location the publisher already gave wins over
    // the client's.
    if (!cJSON_IsObject(info) || cJSON_GetObjectItem(info, name) != nullptr) return false;
    cJSON_AddStringToObject(info, name, text.c_str());
    return true;
}

int read_expires(const cJSON* root) {
    const cJSON* item = cJSON_GetObjectItem(root, "expires");
    // Both "120" and 120 give 120. A text without a leading number gives 0 from atoi, not the
    // default, which is for a missing member or another JSON type.
    if (cJSON_IsString(item) && item->valuestring != nullptr) return std::atoi(item->valuestring);
    if (cJSON_IsNumber(item)) return item->valueint;
    return CheckedValue::kDefaultExpires;
}

}  // namespace

NodeFacts NodeFacts::of_client() {
    NodeFacts facts;
    Client* client = Client::installed();
    // Without a client the flags stay false and the service type 0, so check_value passes the text
    // through unchanged.
    if (client == nullptr) return facts;
    facts.has_domain = client->has_domain();
    facts.has_mapped_domain = client->has_mapped_domain();
    facts.has_isp = client->has_isp();
    facts.has_mapped_isp = client->has_mapped_isp();
    facts.domain = client->get_domain();
    facts.mapped_domain = client->get_mapped_domain();
    facts.isp = client->get_isp();
    facts.mapped_isp = client->get_mapped_isp();
    facts.service_type = client->get_service_type();
    facts.user_name = client->get_user_name();
    return facts;
}

int check_value(const char* text, int length, const NodeFacts& facts, Logger& log,
                CheckedValue* out) {
    if (text == nullptr || length <= 0 || out == nullptr) return INVALID_PARAM;
    JsonDoc doc = parse_json(text, static_cast<size_t>(length));
    cJSON* root = doc.get();
    if (!cJSON_IsObject(root)) return INVALID_PARAM;
    for (const Required& member : kMembers) {
        if (!has_member(root, member)) {
            log.error("%s", member.missing);
            return INVALID_PARAM;
        }
    }
    // If "from" is not an object, for example a plain string, the lookups below find no members in
    // it and the check fails at "ht".
    const cJSON* from = cJSON_GetObjectItem(root, "from");
    for (const Required& member : kFromMembers) {
        if (!has_member(from, member)) {
            log.error("%s", member.missing);
            return INVALID_PARAM;
        }
    }

    // The flag decides, not the text: a domain that is flagged but empty is still added as "".
    if (facts.has_domain) add_location(root, "domain", facts.domain);
    if (facts.has_mapped_domain) add_location(root, "mapped_domain", facts.mapped_domain);
    if (facts.has_isp) add_location(root, "isp", facts.isp);
    if (facts.has_mapped_isp) add_location(root, "mapped_isp", facts.mapped_isp);
    if (facts.service_type != 0) {
        // One delete removes one member, so the loop is needed to clear duplicates. Otherwise an
        // older "service_name" would stay in front of the new one and be found first.
        while (cJSON_GetObjectItem(root, "service_name") != nullptr) {
            cJSON_DeleteItemFromObject(root, "service_name");
        }
        cJSON_AddStringToObject(root, "service_name", facts.user_name.c_str());
    }
    // This follows from the facts, not from what was really added: with has_domain set, the text
    // is reprinted even if "load_info" already had a domain. With no facts the caller's bytes are
    // kept exactly, spacing included.
    const bool completed = facts.has_domain || facts.has_mapped_domain || facts.has_isp ||
                           facts.has_mapped_isp || facts.service_type != 0;
    out->text = completed ? print_json(root) : std::string(text, static_cast<size_t>(length));
    if (out->text.empty()) return INVALID_PARAM;
    json_string(root, "value", &out->value);
    // The member table accepts an owner that is not a text, so the field is cleared first to keep
    // a reused `out` from showing an earlier owner.
    out->owner.clear();
    json_string(root, "owner", &out->owner);
    std::string type;
    out->vynp = json_string(root, "type", &type) && type == "vynp";
    out->expires = read_expires(root);
    return SUCCESS;
}

}  // namespace VYNFramework
