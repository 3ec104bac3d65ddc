/*
 * Loads an INI-style file into a two-level map and converts the stored texts on each look-up.
 * Loading carries the current section name from line to line, so an entry belongs to the last
 * valid header above it. Names are lower-cased both when stored and when looked up, which makes
 * matching independent of ASCII case. The typed getters go through one private search and fall
 * back when it finds nothing.
 */
#include "comlib/IniReader.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace comLib {
namespace {

constexpr size_t kMaxLine = 1023;

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = lower(c);
    return out;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
// The carriage return is included because getline strips only the line feed, so lines ending in CR
// LF may still carry it.
bool ends_text(char c) {
    return c == '\0' || c == '\r' || c == '#' || c == ';';
}
bool is_quote(char c) {
    return c == '"' || c == '\'';
}

// The key before the "=": false when the line is to be ignored.
bool parse_key(const std::string& text, std::string& key) {
    // Inner blanks vanish as well, so "Max Size" is stored as "maxsize". Look-ups only lower-case
    // their key and must therefore pass it without blanks. The caller supplies an empty key, since
    // characters are appended.
    for (char c : text) {
        if (is_blank(c)) continue;
        if (ends_text(c) || is_quote(c) || c == '[' || c == ']') return false;
        key += lower(c);
    }
    return !key.empty();
}

// Blanks count only after an opening quote, and the next quote of either kind ends the value. For
// example, the text a "b c" d gives ab c. A comment character ends the value even between quotes.
std::string parse_value(const std::string& text) {
    std::string value;
    bool quoted = false;
    for (char c : text) {
        if (ends_text(c)) break;
        if (is_quote(c)) {
            if (quoted) break;
            quoted = true;
            continue;
        }
        if (is_blank(c) && !quoted) continue;
        value += c;
    }
    return value;
}

// The section name of a header line: false when the line is to be ignored.
bool parse_section(const std::string& line, std::string& name) {
    bool open = false;
    for (char c : line) {
        if (is_blank(c)) continue;
        if (!open) {
            if (c != '[') return false;
            open = true;
            continue;
        }
        // Whatever follows the closing bracket is not examined, so a trailing comment after a
        // header is accepted.
        if (c == ']') return true;
        if (c == '[' || ends_text(c)) return false;
        name += lower(c);
    }
    return false;  // no "]"
}

}  // namespace

bool IniReader::load(const std::string& path) {
    // Clearing comes before the open, so a failed load leaves the reader empty rather than holding
    // the previous file's entries.
    clear();
    std::ifstream in(path);
    if (!in) return false;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        // An overlong line ends the reading but not the success: entries parsed before it stay and
        // the result is still true.
        if (line.size() > kMaxLine) break;
        if (!line.empty()) parse_line(section, line);
    }
    return true;
}

void IniReader::parse_line(std::string& section, const std::string& line) {
    // The equals sign is tested first, so a line containing one is never taken as a header;
    // "[a=b]" is ignored because its key part holds a bracket.
    size_t eq = line.find('=');
    if (eq != std::string::npos) {
        std::string key;
        if (section.empty() || !parse_key(line.substr(0, eq), key)) return;
        // emplace leaves an existing key alone, which is what makes the first occurrence win, also
        // when the same section is opened again later.
        m_sections[section].emplace(key, parse_value(line.substr(eq + 1)));
        return;
    }
    std::string name;
    // An empty name such as "[ ]" leaves the previous section current.
    if (parse_section(line, name) && !name.empty()) {
        section = name;
        m_sections[section];
    }
}

// The returned pointer refers into the map and stays valid only until the entries are cleared or
// reloaded.
const std::string* IniReader::find(const std::string& section, const std::string& key) const {
    auto s = m_sections.find(lowered(section));
    if (s == m_sections.end()) return nullptr;
    auto k = s->second.find(lowered(key));
    return k == s->second.end() ? nullptr : &k->second;
}

std::string IniReader::get_string(const std::string& section, const std::string& key,
                                  const std::string& fallback) const {
    const std::string* value = find(section, key);
    return value ? *value : fallback;
}

std::string IniReader::get_lower_string(const std::string& section, const std::string& key,
                                        const std::string& fallback) const {
    const std::string* value = find(section, key);
    return value ? lowered(*value) : fallback;
}

int32_t IniReader::get_int(const std::string& section, const std::string& key,
                           int32_t fallback) const {
    const std::string* value = find(section, key);
    if (!value) return fallback;
    if (value->size() >= 2 && (*value)[0] == '0' && lower((*value)[1]) == 'x') {
        // Starts at zero so that a value with no usable digits after the prefix yields 0. Large
        // values wrap into the signed range: "0xFFFFFFFF" gives -1.
        unsigned int hex = 0;
        std::sscanf(value->c_str(), "%x", &hex);
        return static_cast<int32_t>(hex);
    }
    // Parsed in a wider type so that out-of-range numbers can be clamped: "3000000000" becomes
    // 2147483647.
    long long decimal = std::strtoll(value->c_str(), nullptr, 10);
    if (decimal > INT32_MAX) return INT32_MAX;
    if (decimal < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(decimal);
}

bool IniReader::get_bool(const std::string& section, const std::string& key, bool fallback) const {
    // The fallback applies only to a missing key. A present value of "1", or an empty one, gives
    // false even when fallback is true.
    std::string text = get_lower_string(section, key, fallback ? "yes" : "no");
    return text == "yes" || text == "true";
}

std::string IniReader::get_string(const std::string& section, const std::string& prefix, int index,
                                  const std::string& fallback) const {
    return get_string(section, prefix + std::to_string(index), fallback);
}

std::string IniReader::get_lower_string(const std::string& section, const std::string& prefix,
                                        int index, const std::string& fallback) const {
    return get_lower_string(section, prefix + std::to_string(index), fallback);
}

int32_t IniReader::get_int(const std::string& section, const std::string& prefix, int index,
                           int32_t fallback) const {
    return get_int(section, prefix + std::to_string(index), fallback);
}

bool IniReader::get_bool(const std::string& section, const std::string& prefix, int index,
                         bool fallback) const {
    return get_bool(section, prefix + std::to_string(index), fallback);
}

}  // namespace comLib
