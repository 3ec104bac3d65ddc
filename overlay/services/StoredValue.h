// The compressed form of a published value, as the resource object carries it.
#pragma once

#include <string>

namespace VYNFramework {

// Room of the resource object's value field.
inline constexpr int kStoredValueSize = 1400;

// Compresses `text` into `block` (binary, kept by its length). INVALID_PARAM when the block would
// not fit the 1400-byte field (`block` is then left as it was).
int compress_value(const std::string& text, std::string* block);
// The text of a block this node compressed; false for a damaged one.
bool decompress_value(const std::string& block, std::string* text);
// `json` (an object) with its member `name` set to the text `value`: the first member of that
// name replaced in place, or appended. Empty when `json` is not an object.
std::string with_member(const std::string& json, const char* name, const char* value);

}  // namespace VYNFramework
