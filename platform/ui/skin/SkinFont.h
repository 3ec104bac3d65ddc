// A font of a skin: <Font id="0" name="..." size="12" bold="true" underline="false" italic="false"
// default="true"/>. Controls name fonts by id ("font" attribute).
#pragma once

#include <optional>
#include <string>

#include "platform/ui/skin/SkinNode.h"

namespace lumavo::ui {

struct FontSpec {
    int id = 0;
    std::string family;  // empty: the kit's default family
    int pixelSize = 12;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool isDefault = false;
    bool operator==(const FontSpec&) const = default;
};

inline constexpr int kMaxFontPixels = 200;

// Nothing for a node that is not a Font element or has a missing id or bad values.
std::optional<FontSpec> ParseFont(const SkinNode& node);

}  // namespace lumavo::ui
