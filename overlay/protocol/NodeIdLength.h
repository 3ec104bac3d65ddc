// The process-wide node-id length: the size of the originator and responder ids of every VYNP
// message except Bootstrap (4 bytes).
#pragma once

#include <cstdint>

namespace VYNFramework {

inline constexpr int32_t kDefaultNodeIdLength = 20;
inline constexpr int32_t kMaxNodeIdLength = 512;  // room of an id field of VYNPMessage

// Current length, 20 until the node sets another. Any thread.
int32_t node_id_length();
// Set once by the node at start-up. Values outside 1..512 are refused (false, the old one stays).
bool set_node_id_length(int32_t length);

}  // namespace VYNFramework
