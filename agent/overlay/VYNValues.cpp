/*
 * Turns look-up keys into the JSON condition, look-up answers into records, and record values into
 * server addresses. ParseLookupRecords does the reading of answers, and ParseRespValueOfVynGet is
 * a thin layer over it that keeps just the values. Results are appended to the caller's lists, not
 * put in place of what they hold. The functions share no state but the log.
 */
#include "agent/overlay/VYNValues.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "agent/CAgentLog.h"

namespace morvik {
namespace {

// Deleting the root frees the whole tree. Pointers to its members are borrowed and end with it,
// which is why the readers copy every text they keep.
struct CJsonFree {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, CJsonFree>;

constexpr int kMaxPortValue = 65535;

}  // namespace

std::string LookupCondition(const std::string& key) {
    JsonPtr root(cJSON_CreateObject());
    cJSON_AddStringToObject(root.get(), "key", key.c_str());
    // The printed text is a separate allocation that the root does not own, so it is copied and
    // freed here. If printing fails, the result is an empty text.
    char* printed = cJSON_PrintUnformatted(root.get());
    std::string text = printed ? printed : "";
    cJSON_free(printed);
    return text;
}

int ParseRespValueOfVynGet(const char* text, size_t length, std::string* key,
                           std::vector<std::string>* values) {
    std::vector<LookupRecord> records;
    int result = ParseLookupRecords(text, length, key, &records);
    // On -1 and -2 no record has been read yet, so the caller's list stays as it was.
    for (LookupRecord& record : records) values->push_back(std::move(record.value));
    return result;
}

int ParseLookupRecords(const char* text, size_t length, std::string* key,
                       std::vector<LookupRecord>* records) {
    CAgentLog& log = CAgentLog::Instance();
    JsonPtr root(cJSON_ParseWithLength(text, length));
    if (!root || !cJSON_IsObject(root.get())) {
        log.Info("ParseRespValueOfVynGet  response, root not JSON.\n");
        return -1;
    }
    cJSON* resource = cJSON_GetObjectItemCaseSensitive(root.get(), "resource");
    if (!cJSON_IsArray(resource)) {
        log.Info("ParseRespValueOfVynGet, parse json resource error.\n");
        return -2;
    }
    cJSON* item = nullptr;
    cJSON_ArrayForEach(item, resource) {
        if (!cJSON_IsObject(item)) {
            log.Info("ParseRespValueOfVynGet  response, item not JSON.\n");
            continue;
        }
        cJSON* itemKey = cJSON_GetObjectItemCaseSensitive(item, "key");
        // Each item with a text key overwrites the one before, even if its own value is then
        // skipped. When no item has one, `key` keeps what the caller put there.
        if (cJSON_IsString(itemKey)) *key = itemKey->valuestring;
        cJSON* value = cJSON_GetObjectItemCaseSensitive(item, "value");
        cJSON* type = cJSON_GetObjectItemCaseSensitive(item, "type");
        if (cJSON_IsString(value) && value->valuestring[0] != '\0')
            records->push_back(
                LookupRecord{cJSON_IsString(type) ? type->valuestring : "", value->valuestring});
        else
            log.Info("ParseRespValueOfVynGet  Value empty.\n");
    }
    // 0 says that the answer could be read, not that it held a value: an empty array also returns
    // 0.
    return 0;
}

bool ParseServerAddr(const std::string& value, std::string* address, int* port) {
    size_t last = value.rfind(':');
    if (last == std::string::npos || last + 1 >= value.size()) return false;
    const std::string digits = value.substr(last + 1);
    // With five digits at most atoi cannot overflow; 70000 passes here and is refused by the limit
    // below.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int number = std::atoi(digits.c_str());
    if (number > kMaxPortValue) return false;
    size_t before = last == 0 ? std::string::npos : value.rfind(':', last - 1);
    *address = before == std::string::npos ? value.substr(0, last)
                                           : value.substr(before + 1, last - before - 1);
    *port = number;
    return true;
}

void AddUniqueValue(std::vector<std::string>* list, const std::string& value) {
    CAgentLog& log = CAgentLog::Instance();
    // The comparison is exact, and the list keeps the order in which values first came.
    if (std::find(list->begin(), list->end(), value) != list->end()) {
        log.Info("Value %s already exist.", value.c_str());
        return;
    }
    list->push_back(value);
    log.Info("Add new value %s.", value.c_str());
}

void CopyVYNKey(char (&field)[kVYNKeySize], const std::string& key) {
    // All 32 bytes are cleared first, so nothing of an earlier, longer key remains. At most 31 are
    // then copied: a key of 40 characters loses its last 9, and the final byte stays the
    // terminator.
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, key.data(), std::min(key.size(), kVYNKeySize - 1));
}

}  // namespace morvik
