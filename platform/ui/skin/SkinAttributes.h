// Readers of skin attribute texts. Every reader takes a text from a skin file, reads only inside it
// and answers nothing for a text that is not exactly of its form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumavo::ui {

struct SkinRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SkinRect&) const = default;
};

struct SkinSize {
    int cx = 0, cy = 0;
    bool operator==(const SkinSize&) const = default;
};

// file='name.png' corner='l,t,r,b' fade='0..255' mask='#AARRGGBB'; a bare text is a file name.
struct ImageSpec {
    std::string file;
    SkinRect corner;
    uint8_t fade = 255;
    std::optional<uint32_t> mask;
    bool operator==(const ImageSpec&) const = default;
};

inline constexpr size_t kMaxAttributeText = 1024;
inline constexpr int kMaxCoordinate = 100000;

// "0xAARRGGBB" or "#AARRGGBB" (eight hex digits).
std::optional<uint32_t> ParseColour(std::string_view text);
// "l,t,r,b", integers within +-kMaxCoordinate.
std::optional<SkinRect> ParseRect(std::string_view text);
// "cx,cy", integers within 0..kMaxCoordinate.
std::optional<SkinSize> ParseSize(std::string_view text);
// "true" or "false".
std::optional<bool> ParseBool(std::string_view text);
// A decimal integer within +-kMaxCoordinate.
std::optional<int> ParseInt(std::string_view text);
// The image string; the file name may not leave the skin folder (no "..", no leading "/").
std::optional<ImageSpec> ParseImageString(std::string_view text);

}  // namespace lumavo::ui
