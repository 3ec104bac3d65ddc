// Input rules of the account windows. Lengths count UTF-8 bytes.
#pragma once

#include <string>

namespace veltro {

// The text without blanks (0x20) at both ends; blanks only give an empty text.
std::string TrimBlanks(const std::string& text);
// True for 6 to 20 bytes.
bool IsPasswordLengthValid(const std::string& password);
// True for a non-empty text of ASCII digits only.
bool IsDigitText(const std::string& text);

}  // namespace veltro
