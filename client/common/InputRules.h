// Input rules of the account windows. Lengths count UTF-8 bytes.
#pragma once

#include <string>

namespace veltro {

// True for 6 to 20 bytes.
bool IsPasswordLengthValid(const std::string& password);

}  // namespace veltro
