// Small helpers over cJSON for the JSON texts that the node and its transactions read and write.
#pragma once

#include <cJSON.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace VYNFramework {

using JsonDoc = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The document of `length` bytes of `text` (not needing a NUL); empty when it does not parse.
JsonDoc parse_json(const char* text, size_t length);
// An empty object, to be filled with cJSON_Add*ToObject (which escape the texts).
JsonDoc new_json_object();
// The document printed without formatting; empty when it cannot be printed.
std::string print_json(const cJSON* item);

// Items of an object (keys compared without case, first match): whether a string or number
// item is there, and its value.
bool json_string(const cJSON* object, const char* key, std::string* out);
bool json_number(const cJSON* object, const char* key, int* out);

// Copies `text` into a field of `size` bytes: cut to size - 1 characters, NUL-terminated, the
// rest zeroed.
void copy_text_field(char* field, size_t size, const std::string& text);

}  // namespace VYNFramework
