// The program's "ANSI" code page is UTF-8: the conversion keeps valid UTF-8 and turns every byte
// that does not belong to a valid sequence into U+FFFD.
#pragma once

#include <cstddef>
#include <string>

namespace lumavo::estran {

std::string AnsiToUtf8(const char* bytes, size_t length);

}  // namespace lumavo::estran
