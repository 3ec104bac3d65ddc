#include "client/common/InputRules.h"

namespace veltro {

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool IsPasswordLengthValid(const std::string& password) {
    return password.size() >= 6 && password.size() <= 20;
}

bool IsDigitText(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace veltro
