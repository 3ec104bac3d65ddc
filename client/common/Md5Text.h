// The lowercase hexadecimal MD5 text of a text's bytes: the form in which registration and reset
// passwords leave the program.
#pragma once

#include <string>

namespace veltro {

std::string MD5Text(const std::string& text);

}  // namespace veltro
