// 32 lowercase hexadecimal digits of the MD5 digest of a text's bytes: what the password change
// sends and what names album thumbnails.
#pragma once

#include <string>

namespace veltro {

std::string Md5Hex(const std::string& text);

}  // namespace veltro
