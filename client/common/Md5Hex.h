// 32 lowercase hexadecimal digits of the MD5 digest of a text's bytes: the form in which
// passwords leave the program (registration, reset, change) and the name of cached pictures.
#pragma once

#include <string>

namespace veltro {

std::string Md5Hex(const std::string& text);

}  // namespace veltro
