// GetPrivateProfileString on a file: the rules of IniText.h, the default for a missing file,
// section or key, and the read cut of a caller's buffer of `bufferSize` characters (at most
// bufferSize - 1 bytes, moved back to the start of a UTF-8 character so the result stays
// valid). Only the first kMaxProfileBytes of a file are read. Any thread may call; every call
// reads the file anew.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumavo::ini {

inline constexpr size_t kMaxProfileBytes = 1 << 20;

std::string GetProfileString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue,
                             size_t bufferSize);

// GetPrivateProfileInt: the value's leading decimal number (an optional sign, then digits; 0 when
// there are none), or the default for a missing file, section or key.
int GetProfileInt(const std::string& path, std::string_view section, std::string_view key,
                  int defaultValue);

// WritePrivateProfileString: sets the value and replaces the file in one step (temporary file,
// rename). False for a section, key or value holding a line break (or a section holding ']', a
// key holding '=' or starting with '[' or ';', an empty key) and when the file cannot be written.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// The read cut alone: at most bufferSize - 1 bytes of `value`, ending on a character boundary.
std::string CutToBuffer(std::string_view value, size_t bufferSize);

}  // namespace lumavo::ini
