/*
 * Hands out one process-wide table from a function-local static, created with its functions unset
 * on first use.
 */
#include "client/login/LoginHandOvers.h"

namespace veltro {

LoginHandOvers& LoginHandOverTable() {
    static LoginHandOvers table;
    return table;
}

}  // namespace veltro
