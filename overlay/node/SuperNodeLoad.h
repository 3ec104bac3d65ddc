// The load that a super node reports in sub-attribute 40 of its peer info.
#pragma once

#include <cstdint>

#include "protocol/PeerInfo.h"

namespace VYNFramework {

// True with *load set when the sub-attribute is present with a first byte that is not 0 and a
// 32-bit load after it (bytes 1 to 4, least significant first); false otherwise (no load).
bool reported_load(const peerinfo& peer, int32_t* load);

}  // namespace VYNFramework
