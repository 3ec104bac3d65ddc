/*
 * Turns one Font element into a FontSpec, leaving the validity of each text to the attribute
 * readers. An absent optional attribute keeps the struct's default, while a present but bad one
 * rejects the whole font.
 */
#include "platform/ui/skin/SkinFont.h"

#include "platform/ui/skin/SkinAttributes.h"

namespace lumavo::ui {

std::optional<FontSpec> ParseFont(const SkinNode& node) {
    if (node.name != "Font") return std::nullopt;
    FontSpec font;
    const std::string* id = node.Attribute("id");
    const auto idValue = id ? ParseInt(*id) : std::nullopt;
    // A missing id and an unreadable one both arrive here as an empty optional. ParseInt accepts
    // negative numbers, so those need their own test.
    if (!idValue || *idValue < 0) return std::nullopt;
    font.id = *idValue;
    font.family = node.AttributeOr("name", "");
    if (const std::string* size = node.Attribute("size")) {
        const auto px = ParseInt(*size);
        if (!px || *px < 1 || *px > kMaxFontPixels) return std::nullopt;
        font.pixelSize = *px;
    }
    const std::pair<const char*, bool*> flags[] = {{"bold", &font.bold},
                                                   {"underline", &font.underline},
                                                   {"italic", &font.italic},
                                                   {"default", &font.isDefault}};
    for (const auto& [key, target] : flags) {
        if (const std::string* text = node.Attribute(key)) {
            const auto value = ParseBool(*text);
            if (!value) return std::nullopt;
            *target = *value;
        }
    }
    return font;
}

}  // namespace lumavo::ui
