/*
 * Wraps cJSON so that documents free themselves, and reads typed items without failing on absent
 * ones.
 */
#include "node/JsonText.h"

#include <cstring>

namespace VYNFramework {

JsonDoc parse_json(const char* text, size_t length) {
    if (text == nullptr || length == 0) return JsonDoc(nullptr, &cJSON_Delete);
    // A failed parse gives a null document, so callers test it before use.
    return JsonDoc(cJSON_ParseWithLength(text, length), &cJSON_Delete);
}

JsonDoc new_json_object() {
    return JsonDoc(cJSON_CreateObject(), &cJSON_Delete);
}

std::string print_json(const cJSON* item) {
    if (item == nullptr) return {};
    char* printed = cJSON_PrintUnformatted(item);
    if (printed == nullptr) return {};
    // The printed buffer belongs to the caller, so it is copied and then released with cJSON_free.
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

bool json_string(const cJSON* object, const char* key, std::string* out) {
    const cJSON* item = cJSON_GetObjectItem(object, key);
    // A missing key gives a null item, which cJSON_IsString rejects; *out then stays unchanged.
    if (!cJSON_IsString(item) || item->valuestring == nullptr) return false;
    if (out) *out = item->valuestring;
    return true;
}

bool json_number(const cJSON* object, const char* key, int* out) {
    const cJSON* item = cJSON_GetObjectItem(object, key);
    if (!cJSON_IsNumber(item)) return false;
    if (out) *out = item->valueint;  // cJSON saturates it to the int range
    return true;
}

void copy_text_field(char* field, size_t size, const std::string& text) {
    if (field == nullptr || size == 0) return;
    std::memset(field, 0, size);
    // One byte is kept for the NUL: size 8 stores "abcdefghij" as "abcdefg".
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
}

}  // namespace VYNFramework
