/*
 * Translates between the key file's text and a list of keys, each with its values. Parsing goes
 * line by line: a bracketed line selects the key that the following value lines belong to, and
 * formatting writes the same layout back. Lookups ignore ASCII case, and both parsing and setting
 * search before they add, so a key path or a value name within a key occurs once. Comments and
 * lines that don't parse are not kept, so they are gone once the text is formatted again.
 */
#include "platform/registry/KeyFileText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lumavo::registry {
namespace {

// Folds only A to Z, independent of the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Carriage returns are stripped too, so files with CRLF line ends parse the same.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Reads a quoted text at the start of s; on success s is left after the closing quote.
bool ReadQuoted(std::string_view& s, std::string& out) {
    if (s.empty() || s.front() != '"') return false;
    out.clear();
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        // A backslash makes the next character literal, whatever it is, so an escaped quote does
        // not end the text. A backslash at the very end is an error.
        if (c == '\\') {
            if (++i == s.size()) return false;
            c = s[i];
        }
        out.push_back(c);
    }
    return false;
}

// Inverse of ReadQuoted: a\b becomes "a\\b" with the quotes included.
std::string Quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

bool ParseValue(std::string_view line, KeyValue& value) {
    if (!ReadQuoted(line, value.name)) return false;
    line = Trim(line);
    if (line.empty() || line.front() != '=') return false;
    line = Trim(line.substr(1));
    constexpr std::string_view kDword = "dword:";
    if (line.size() > kDword.size() && EqualNoCase(line.substr(0, kDword.size()), kDword)) {
        std::string_view hex = line.substr(kDword.size());
        // Eight hex digits fill 32 bits; more would shift the leading ones out.
        if (hex.size() > 8) return false;
        uint32_t v = 0;
        for (char c : hex) {
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) return false;
            // Each digit moves the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 =
            // 31.
            v = v << 4 | static_cast<uint32_t>(d);
        }
        value.isDword = true;
        value.dword = v;
        return true;
    }
    value.isDword = false;
    // Text other than blanks after the closing quote makes the line invalid.
    return ReadQuoted(line, value.text) && Trim(line).empty();
}

}  // namespace

KeyFileText KeyFileText::Parse(std::string_view text) {
    KeyFileText file;
    Key* current = nullptr;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') continue;
        // A lone bracket can't match both tests, so the line has at least two characters and the
        // length below can't wrap. Only the outer brackets are removed.
        if (line.front() == '[' && line.back() == ']') {
            std::string_view path = line.substr(1, line.size() - 2);
            current = file.FindKey(path);
            // Adding a key may move the others in memory, but current is replaced in the same
            // step. A repeated header continues the key found earlier.
            if (!current) current = &file.m_keys.emplace_back(Key{std::string(path), {}});
            continue;
        }
        KeyValue value;
        // Value lines before the first header have no key and are skipped.
        if (current && ParseValue(line, value)) {
            auto& values = current->values;
            auto same = [&](const KeyValue& v) { return EqualNoCase(v.name, value.name); };
            auto it = std::find_if(values.begin(), values.end(), same);
            // For a repeated name the last line wins but keeps the place of the first.
            if (it != values.end())
                *it = std::move(value);
            else
                values.push_back(std::move(value));
        }
    }
    return file;
}

std::string KeyFileText::Format() const {
    std::string out;
    for (const Key& key : m_keys) {
        if (!out.empty()) out += '\n';
        out += '[' + key.path + "]\n";
        for (const KeyValue& v : key.values) {
            out += Quoted(v.name) + '=';
            if (v.isDword) {
                // "dword:" plus eight digits and the terminator take 15 bytes.
                char hex[16];
                std::snprintf(hex, sizeof hex, "dword:%08x", v.dword);
                out += hex;
            } else {
                out += Quoted(v.text);
            }
            out += '\n';
        }
    }
    return out;
}

const KeyValue* KeyFileText::Find(std::string_view path, std::string_view name) const {
    for (const Key& key : m_keys) {
        if (!EqualNoCase(key.path, path)) continue;
        for (const KeyValue& v : key.values) {
            if (EqualNoCase(v.name, name)) return &v;
        }
        // Paths are unique, so no later key can hold the name.
        return nullptr;
    }
    return nullptr;
}

void KeyFileText::Set(std::string_view path, KeyValue value) {
    Key* key = FindKey(path);
    if (!key) key = &m_keys.emplace_back(Key{std::string(path), {}});
    for (KeyValue& v : key->values) {
        if (EqualNoCase(v.name, value.name)) {
            // Replaces the whole record, so the type and the spelling of the name may change while
            // the position stays.
            v = std::move(value);
            return;
        }
    }
    key->values.push_back(std::move(value));
}

Key* KeyFileText::FindKey(std::string_view path) {
    for (Key& key : m_keys) {
        if (EqualNoCase(key.path, path)) return &key;
    }
    return nullptr;
}

}  // namespace lumavo::registry
