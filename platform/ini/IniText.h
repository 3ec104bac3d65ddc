// Lookup in the text of an INI file by the profile rules of Windows:
//
//   ; comment
//   [Section]
//   Key = value
//
// Section names and keys compare case-insensitively (ASCII) after blanks around them are
// removed; the first matching section and, inside it, the first matching key win. A value loses
// the blanks around it and one pair of matching surrounding quotes ("..." or '...'). Lines end
// at LF, CR LF or CR; a UTF-8 byte-order mark at the start is skipped. Lines that are neither a
// section header nor hold a '=' are ignored. Every read stays inside `text`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumavo::ini {

// The value of `key` in `section`, or nothing when the section or the key is missing.
std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// The text with `key` of `section` set to `value`: the first matching key line is replaced, or the
// key is added after the section's last line, or the section is added at the end. Other lines
// stay as they are; added lines end like the text's first line (CR LF or LF).
std::string SetValue(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value);

}  // namespace lumavo::ini
