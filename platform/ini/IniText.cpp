/*
 * Finds and sets values in INI text held in memory, without touching files. Both public functions
 * walk the text with NextLine, which cuts one line at a time off a view, and compare names with
 * TrimBlanks and EqualsNoCase. FindValue copies its result out, so it doesn't depend on the text
 * afterwards. SetValue tracks byte offsets into the original text and builds a new string around
 * the one line it changes or adds.
 */
#include "platform/ini/IniText.h"

namespace lumavo::ini {
namespace {

constexpr std::string_view kIniBlanks = " \t";

// Returns a part of s, not a copy. Text of blanks alone gives an empty view, and past that check
// find_last_not_of is sure to find something.
std::string_view TrimBlanks(std::string_view s) {
    const size_t first = s.find_first_not_of(kIniBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(kIniBlanks);
    return s.substr(first, last - first + 1);
}

// Folds only A to Z and ignores the locale; other bytes, such as those of UTF-8 characters, have
// to match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view Unquote(std::string_view value) {
    // The size check matters for a value of a single quote mark, which is its own front and back;
    // size() - 2 would wrap around.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Cuts the next line (without its end) off the front of `rest`.
std::string_view NextLine(std::string_view& rest) {
    const size_t end = rest.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        std::string_view line = rest;
        rest = {};
        return line;
    }
    std::string_view line = rest.substr(0, end);
    size_t skip = 1;
    // CR LF counts as one line end. Each call on non-empty text removes at least one byte, so the
    // callers' loops come to an end.
    if (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') skip = 2;
    rest.remove_prefix(end + skip);
    return line;
}

}  // namespace

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // With the mark left in place, a header on the first line wouldn't begin with '['.
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    section = TrimBlanks(section);
    key = TrimBlanks(key);

    // Moves from Before to Inside at the first matching header and to After at the next one, which
    // ends the loop.
    enum class Where { Before, Inside, After } where = Where::Before;
    while (!text.empty() && where != Where::After) {
        const std::string_view line = TrimBlanks(NextLine(text));
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            if (close == std::string_view::npos) continue;
            const bool match = EqualsNoCase(TrimBlanks(line.substr(1, close - 1)), section);
            // Tested before the match, so a second section of the same name also ends the search.
            if (where == Where::Inside)
                where = Where::After;
            else if (match)
                where = Where::Inside;
            continue;
        }
        if (where != Where::Inside) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (EqualsNoCase(TrimBlanks(line.substr(0, eq)), key)) {
            // Blanks go first and quotes second, so blanks inside the quotes survive. An empty
            // value gives an empty string, not nullopt.
            return std::string(Unquote(TrimBlanks(line.substr(eq + 1))));
        }
    }
    return std::nullopt;
}

std::string SetValue(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    const size_t firstEnd = text.find_first_of("\r\n");
    const std::string_view eol =
        firstEnd != std::string_view::npos && text[firstEnd] == '\r' ? "\r\n" : "\n";
    const std::string pair = std::string(key) + "=" + std::string(value);

    std::string_view rest = text;
    bool inside = false;
    size_t insertAt = std::string_view::npos;  // end of the section's last non-empty line
    while (!rest.empty()) {
        // rest is what remains at the end of text, so the difference in size is the offset of the
        // next line.
        const size_t start = text.size() - rest.size();
        const std::string_view raw = NextLine(rest);
        const size_t end = start + raw.size();
        const std::string_view line = TrimBlanks(raw);
        if (!line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos) {
            if (inside) break;
            inside = EqualsNoCase(TrimBlanks(line.substr(1, line.find(']') - 1)), section);
            // Starting at the header's end lets a section without lines take the key right below
            // its header.
            if (inside) insertAt = end;
            continue;
        }
        if (!inside || line.empty()) continue;
        // Blank lines don't move the mark, so the new key goes above the gap before the next
        // section.
        insertAt = end;
        if (line.front() == ';') continue;
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos && EqualsNoCase(TrimBlanks(line.substr(0, eq)), key)) {
            // end lies before the line end, so the replaced line keeps its own.
            return std::string(text.substr(0, start)) + pair + std::string(text.substr(end));
        }
    }
    if (insertAt != std::string_view::npos) {
        // The line end comes first because insertAt sits before the existing one: in
        // "[S]\nA=1\n\n[T]" it is 7, and "\nK=v" goes in there.
        return std::string(text.substr(0, insertAt)) + std::string(eol) + pair +
               std::string(text.substr(insertAt));
    }
    std::string out(text);
    // Without this a last line lacking its line end would run into the new header.
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += eol;
    out.append("[").append(section).append("]").append(eol);
    out.append(pair).append(eol);
    return out;
}

}  // namespace lumavo::ini
