// Text tests and formatting shared by the client's windows. Texts are UTF-8 byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltro {

// True when every byte is the blank 0x20 (an empty text counts); tabs are not blanks.
bool IsAllBlank(const std::string& text);
// True when the text is not empty and every byte is 0 to 9.
bool IsAllDigits(const std::string& text);
bool IsEmptyText(const char* text);
// The whole printf-formatted text, of any length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "%d年%d月%d日" of the local calendar date of a count of milliseconds since 1970 (UTC);
// "" when the C library cannot convert it.
std::string FormatDate(int64_t milliseconds);

// Appends the pieces between dots (empty ones too); false for an empty text.
bool SplitVersion(const std::string& text, std::vector<std::string>& parts);
// True when the first dotted four-part version is lower than the second (each part's leading
// digits as a number, its low 16 bits); false when either is not four parts.
bool IsVersionLower(const std::string& first, const std::string& second);

// Removes blanks (0x20) at both ends.
std::string TrimBlanks(const std::string& text);

}  // namespace veltro
