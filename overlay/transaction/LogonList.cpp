/*
 * Turns the JSON text of a refused login into fixed-size logon records plus the array printed
 * back. parse_logons sizes the records by the array, and fill_record then fills them one element
 * at a time.
 */
#include "transaction/LogonList.h"

#include "node/JsonText.h"

namespace VYNFramework {
namespace {

// Fills `record` from a complete element; false (record untouched) when a key is missing.
bool fill_record(const cJSON* element, LogonInfo& record) {
    // All seven keys are read into locals first, so a key missing at the end cannot leave a
    // half-filled record.
    std::string name, local_ip, public_ip, domain, isp;
    int local_port = 0;
    int public_port = 0;
    if (!json_string(element, "name", &name) || !json_string(element, "local_ip", &local_ip) ||
        !json_number(element, "local_port", &local_port) ||
        !json_string(element, "public_ip", &public_ip) ||
        !json_number(element, "public_port", &public_port) ||
        !json_string(element, "domain", &domain) || !json_string(element, "isp", &isp)) {
        return false;
    }
    copy_text_field(record.name, sizeof record.name, name);
    copy_text_field(record.local_ip, sizeof record.local_ip, local_ip);
    record.local_port = static_cast<uint16_t>(local_port);
    copy_text_field(record.public_ip, sizeof record.public_ip, public_ip);
    record.public_port = static_cast<uint16_t>(public_port);
    copy_text_field(record.domain, sizeof record.domain, domain);
    copy_text_field(record.isp, sizeof record.isp, isp);
    return true;
}

}  // namespace

LogonList parse_logons(const char* text, size_t length) {
    LogonList list;
    list.printed = "[]";
    JsonDoc doc = parse_json(text, length);
    const cJSON* array = doc ? cJSON_GetObjectItem(doc.get(), "logon") : nullptr;
    // Covers a failed parse as well, since `array` is then null; `printed` already holds "[]". An
    // empty array passes this test and gives `parsed` true with no records.
    if (!cJSON_IsArray(array)) return list;
    list.parsed = true;
    list.printed = print_json(array);
    const int count = cJSON_GetArraySize(array);
    if (count <= 0) return list;
    list.records.resize(static_cast<size_t>(count));  // zeroed records
    size_t next = 0;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, array) {
        // `next` advances only on success: of three elements with the second incomplete, the first
        // and third land in records 0 and 1.
        if (fill_record(element, list.records[next])) ++next;
    }
    return list;
}

}  // namespace VYNFramework
