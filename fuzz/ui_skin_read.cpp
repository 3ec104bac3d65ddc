// Skin files and attribute texts written by others: reading stays within the limits, and every
// attribute of a tree read goes through the attribute readers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ui/skin/SkinAttributes.h"
#include "platform/ui/skin/SkinFont.h"
#include "platform/ui/skin/SkinReader.h"

namespace {

size_t CheckNode(const lumavo::ui::SkinNode& node, size_t depth, const lumavo::ui::SkinLimits& limits) {
    if (depth > limits.maxDepth) abort();
    lumavo::ui::ParseFont(node);
    for (const auto& [key, value] : node.attributes) {
        lumavo::ui::ParseColour(value);
        lumavo::ui::ParseRect(value);
        lumavo::ui::ParseSize(value);
        if (const auto image = lumavo::ui::ParseImageString(value)) {
            const std::string_view file = image->file;
            // Absolute paths are taken; a ".." step never is.
            if (file.empty() || file == ".." || file.starts_with("../") ||
                file.ends_with("/..") || file.find("/../") != std::string_view::npos) {
                abort();
            }
        }
    }
    size_t count = 1;
    for (const auto& child : node.children) count += CheckNode(child, depth + 1, limits);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const lumavo::ui::SkinLimits limits{1 << 16, 16, 500};
    const auto read = lumavo::ui::ReadSkin(text, limits);
    if (read.root && CheckNode(*read.root, 0, limits) > limits.maxNodes) abort();
    lumavo::ui::ParseImageString(text);
    return 0;
}
