// The text form of the key file, in the style of a registry export:
//
//   [SOFTWARE\Halvenor\LogManager]
//   "LogPath"="/home/user/logs/"
//   "Level"=dword:00000005
//
// Lines starting with ';' are comments. Inside quotes, '\' escapes '\' and '"'. Lines that do not
// parse are skipped on reading and dropped when the file is written again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumavo::registry {

struct KeyValue {
    std::string name;
    bool isDword = false;
    std::string text;    // string value
    uint32_t dword = 0;  // DWORD value
};

struct Key {
    std::string path;
    std::vector<KeyValue> values;
};

// Keys in file order; key paths and value names compare case-insensitively (ASCII), as in the
// registry.
class KeyFileText {
public:
    static KeyFileText Parse(std::string_view text);
    std::string Format() const;

    // The value, or nullptr when the key or the value is missing.
    const KeyValue* Find(std::string_view path, std::string_view name) const;
    // Replaces the value or adds it (and its key) at the end.
    void Set(std::string_view path, KeyValue value);

private:
    Key* FindKey(std::string_view path);
    std::vector<Key> m_keys;
};

}  // namespace lumavo::registry
