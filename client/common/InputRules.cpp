/*
 * Checks password length by bytes, so two three-byte characters already reach the minimum.
 */
#include "client/common/InputRules.h"

namespace veltro {

bool IsPasswordLengthValid(const std::string& password) {
    return password.size() >= 6 && password.size() <= 20;
}

}  // namespace veltro
