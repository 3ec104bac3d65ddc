/*
 * Packs value texts into the small binary block a resource carries, and unpacks and edits them
 * again when a value is withdrawn. The functions share no data of their own and report bad input
 * through their results.
 */
#include "services/StoredValue.h"

#include <vector>

#include "ResultCode.h"
#include "node/JsonText.h"
#include "src/sys/Compressor.h"

namespace VYNFramework {
namespace {

// A block never states more than the text it was made from, which fit its field once
// compressed; QuickLZ grows a text by at most 400 bytes.
constexpr int kValueTextCap = 64 * 1024;

}  // namespace

int compress_value(const std::string& text, std::string* block) {
    // The same cap sizes the buffer of decompress_value, so a text accepted here can also be
    // unpacked there.
    if (text.size() > static_cast<size_t>(kValueTextCap)) return INVALID_PARAM;
    char out[kStoredValueSize];
    const int length = Compressor::instance()->compress(text.data(), static_cast<int>(text.size()),
                                                        out, kStoredValueSize);
    if (length < 0) return INVALID_PARAM;
    block->assign(out, static_cast<size_t>(length));
    return SUCCESS;
}

bool decompress_value(const std::string& block, std::string* text) {
    std::vector<char> out(kValueTextCap);
    const int length = Compressor::instance()->decompress(
        block.data(), static_cast<int>(block.size()), out.data(), kValueTextCap);
    if (length < 0) return false;
    text->assign(out.data(), static_cast<size_t>(length));
    return true;
}

std::string with_member(const std::string& json, const char* name, const char* value) {
    JsonDoc doc = parse_json(json.data(), json.size());
    cJSON* root = doc.get();
    if (!cJSON_IsObject(root)) return {};
    cJSON* item = cJSON_CreateString(value);
    if (item == nullptr) return {};
    // Both cJSON calls ignore case, so asking for "expires" also replaces an "Expires" member.
    // Either branch hands the new item to the root, which frees it with the document.
    if (cJSON_GetObjectItem(root, name) != nullptr) {
        cJSON_ReplaceItemInObject(root, name, item);
    } else {
        cJSON_AddItemToObject(root, name, item);
    }
    return print_json(root);
}

}  // namespace VYNFramework
