// The description tree a skin file is read into: one node per element, its attributes in file
// order and its children. Plain values, no XML library behind them; shared read-only once cached.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumavo::ui {

struct SkinNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<SkinNode> children;

    // The value of attribute `key`, or nullptr.
    const std::string* Attribute(std::string_view key) const {
        for (const auto& [k, v] : attributes) {
            if (k == key) return &v;
        }
        return nullptr;
    }
    std::string AttributeOr(std::string_view key, std::string fallback) const {
        const std::string* value = Attribute(key);
        return value ? *value : std::move(fallback);
    }
};

}  // namespace lumavo::ui
