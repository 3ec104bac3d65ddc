/*
 * Parses skin attribute text into typed values and refuses malformed input as a whole with nullopt
 * instead of a partial result. ParseRect and ParseSize split at commas and pass the pieces to
 * ParseInt; ParseImageString uses ParseRect, ParseInt and ParseColour for its keyed values and
 * checks the file name as well. The functions keep no state between calls.
 */
#include "platform/ui/skin/SkinAttributes.h"

#include <charconv>
#include <vector>

namespace lumavo::ui {
namespace {

// Gives one part more than there are commas, empty ones included: "1,,2" gives "1", "" and "2".
// The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                             : comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A name inside the resource folder, or an absolute path; never with a ".." component.
bool SafeSkinFile(std::string_view file) {
    // One slash marks an absolute path; a second one, or nothing after the first, is refused
    // below.
    if (!file.empty() && file.front() == '/') file.remove_prefix(1);
    if (file.empty() || file.front() == '/' || file.find('\\') != std::string_view::npos) {
        return false;
    }
    for (const char c : file) {
        // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative where
        // char is signed.
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    size_t start = 0;
    while (start <= file.size()) {
        const size_t slash = std::min(file.find('/', start), file.size());
        // Whole components are compared, so "a/../b" is refused and "a..b" passes.
        if (file.substr(start, slash - start) == "..") return false;
        start = slash + 1;
    }
    return true;
}

}  // namespace

std::optional<int> ParseInt(std::string_view text) {
    text = TrimSpaces(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text: "12px" parses as 12 but stops at the p. A leading plus
    // sign fails too, as from_chars does not take one.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < -kMaxCoordinate || value > kMaxCoordinate) return std::nullopt;
    return value;
}

std::optional<uint32_t> ParseColour(std::string_view text) {
    text = TrimSpaces(text);
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    } else if (text.starts_with("#")) {
        text.remove_prefix(1);
    } else {
        return std::nullopt;
    }
    // Eight hex digits fill 32 bits without overflow: "#FF102030" gives 0xFF102030, while a
    // six-digit colour is refused.
    if (text.size() != 8) return std::nullopt;
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<SkinRect> ParseRect(std::string_view text) {
    if (text.size() > kMaxAttributeText) return std::nullopt;
    const auto parts = SplitCommas(text);
    // A trailing comma makes a fifth, empty part and fails here.
    if (parts.size() != 4) return std::nullopt;
    int v[4];
    for (size_t i = 0; i < 4; ++i) {
        const auto n = ParseInt(parts[i]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return SkinRect{v[0], v[1], v[2], v[3]};
}

std::optional<SkinSize> ParseSize(std::string_view text) {
    if (text.size() > kMaxAttributeText) return std::nullopt;
    const auto parts = SplitCommas(text);
    if (parts.size() != 2) return std::nullopt;
    const auto cx = ParseInt(parts[0]);
    const auto cy = ParseInt(parts[1]);
    // Zero is allowed but negatives are not, unlike in ParseRect.
    if (!cx || !cy || *cx < 0 || *cy < 0) return std::nullopt;
    return SkinSize{*cx, *cy};
}

// Compares exactly: case and surrounding spaces count.
std::optional<bool> ParseBool(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

// Accepts a bare file name or a run of key='value' pairs. An unknown key, a bad value or a missing
// file refuses all of it; a repeated key overwrites the earlier value.
std::optional<ImageSpec> ParseImageString(std::string_view text) {
    if (text.empty() || text.size() > kMaxAttributeText) return std::nullopt;
    ImageSpec spec;
    if (text.find('=') == std::string_view::npos) {
        spec.file = std::string(TrimSpaces(text));
        if (!SafeSkinFile(spec.file)) return std::nullopt;
        return spec;
    }
    bool haveFile = false;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        const size_t eq = text.find('=', pos);
        if (eq == std::string_view::npos || eq + 1 >= text.size() || text[eq + 1] != '\'') {
            return std::nullopt;
        }
        const std::string_view key = text.substr(pos, eq - pos);
        const size_t close = text.find('\'', eq + 2);
        if (close == std::string_view::npos) return std::nullopt;
        // For file='a.png' at position 0, eq is 4 and close is 11, so the value is the 11 - 4 - 2
        // = 5 characters from 6 on, and pos moves to 12.
        const std::string_view value = text.substr(eq + 2, close - eq - 2);
        pos = close + 1;
        if (key == "file") {
            if (!SafeSkinFile(value)) return std::nullopt;
            spec.file = std::string(value);
            haveFile = true;
        } else if (key == "corner") {
            const auto corner = ParseRect(value);
            if (!corner) return std::nullopt;
            spec.corner = *corner;
        } else if (key == "fade") {
            const auto fade = ParseInt(value);
            if (!fade || *fade < 0 || *fade > 255) return std::nullopt;
            spec.fade = static_cast<uint8_t>(*fade);
        } else if (key == "mask") {
            spec.mask = ParseColour(value);
            if (!spec.mask) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!haveFile) return std::nullopt;
    return spec;
}

}  // namespace lumavo::ui
