// IniReader: reads an INI-style text file and answers typed look-ups.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace comLib {

// Section names and keys are kept lower-cased (A to Z only); values keep their case. Within a
// section the first occurrence of a key wins. Lines: "[section]" headers and "key = value" lines;
// "#" or ";" starts a comment; blanks are dropped except inside a quoted value part. One thread at
// a time.
class IniReader {
public:
    // Clears, then reads path line by line (lines of at most 1023 characters; reading stops at the
    // first longer one). False when the file cannot be opened.
    bool load(const std::string& path);
    // Parses one line; section is the current section, updated by a header line.
    void parse_line(std::string& section, const std::string& line);
    void clear() { m_sections.clear(); }

    // The value, or fallback when the section or key is missing.
    std::string get_string(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // The value lower-cased, or fallback unchanged.
    std::string get_lower_string(const std::string& section, const std::string& key,
                                 const std::string& fallback) const;
    // "0x"/"0X" values as hexadecimal, others by their leading decimal digits (0 when none).
    int32_t get_int(const std::string& section, const std::string& key, int32_t fallback) const;
    // True exactly when the (lower-cased) value, or "yes"/"no" for the fallback, is "yes" or
    // "true".
    bool get_bool(const std::string& section, const std::string& key, bool fallback) const;

    // The same with the key prefix followed by the decimal index ("server", 2: "server2").
    std::string get_string(const std::string& section, const std::string& prefix, int index,
                           const std::string& fallback) const;
    std::string get_lower_string(const std::string& section, const std::string& prefix, int index,
                                 const std::string& fallback) const;
    int32_t get_int(const std::string& section, const std::string& prefix, int index,
                    int32_t fallback) const;
    bool get_bool(const std::string& section, const std::string& prefix, int index,
                  bool fallback) const;

private:
    const std::string* find(const std::string& section, const std::string& key) const;

    // section -> key -> value
    std::map<std::string, std::map<std::string, std::string>> m_sections;
};

}  // namespace comLib
