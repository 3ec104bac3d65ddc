// Reads a skin (UTF-8 XML) into a description tree, within limits: the text's size, the nesting
// depth and the number of elements. A skin that breaks a limit or is not well-formed gives no
// root and an error text for the log.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/skin/SkinNode.h"

namespace lumavo::ui {

struct SkinLimits {
    size_t maxBytes = 1 << 20;
    size_t maxDepth = 32;
    size_t maxNodes = 20000;
};

struct SkinReadResult {
    std::unique_ptr<SkinNode> root;  // null on failure
    std::string error;
};

SkinReadResult ReadSkin(std::string_view text, const SkinLimits& limits = {});

}  // namespace lumavo::ui
