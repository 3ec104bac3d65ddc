// The strategy item of a service lookup's user message: the client's domain and ISP.
#include "node/Client.h"
#include "node/JsonText.h"

namespace VYNFramework {
namespace {

// Appends "<word>:1:<value>" (with a comma after earlier text) unless `strategy` already names
// the word or the value is empty.
void append_item(std::string& strategy, const char* word, const std::string& value) {
    if (value.empty() || strategy.find(word) != std::string::npos) return;
    if (!strategy.empty()) strategy += ",";
    strategy += word;
    strategy += ":1:";
    strategy += value;
}

}  // namespace

int Client::add_strategy(std::string& user_message) {
    JsonDoc doc = parse_json(user_message.data(), user_message.size());
    std::string key;
    if (!doc || !cJSON_IsObject(doc.get()) || !json_string(doc.get(), "key", &key)) {
        return INVALID_PARAM;
    }
    if (!is_service_name(key.c_str())) return SUCCESS;
    std::string strategy;
    if (json_string(doc.get(), "strategy", &strategy)) {
        cJSON_DeleteItemFromObject(doc.get(), "strategy");
    }
    if (has_mapped_domain() || has_domain()) {
        append_item(strategy, "domain", has_mapped_domain() ? get_mapped_domain() : get_domain());
    }
    if (has_mapped_isp() || has_isp()) {
        append_item(strategy, "isp", has_mapped_isp() ? get_mapped_isp() : get_isp());
    }
    if (!strategy.empty()) {
        cJSON_AddStringToObject(doc.get(), "strategy", strategy.c_str());
        user_message = print_json(doc.get());
    }
    return SUCCESS;
}

}  // namespace VYNFramework
