// start_transaction: how every operation starts a transaction of a kind.
#pragma once

#include <cstdint>

namespace VYNFramework {

class VYN_Param;

// Has the manager create a transaction of `type`, stores its new numeric id in `param`, hands
// `param` to it and dispatches it. Returns the id, or 0 when the kind is not built or does not
// take a parameter of this class; `param` (owned from the call on) is then deleted.
uint32_t start_transaction(int32_t type, VYN_Param* param);

}  // namespace VYNFramework
