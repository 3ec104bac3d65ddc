// The small records that the message and value transactions hand to the application.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "node/NodeRecords.h"
#include "protocol/PeerInfo.h"

namespace VYNFramework {

// A zeroed PeerAddress naming `name` (at most 31 characters of its `length` bytes) at the UDP
// address ip:port (the ip cut to 15 characters).
PeerAddress message_peer(const char* name, size_t length, const std::string& ip, uint16_t port);

// The length of the peer info's name text, within its field.
size_t name_length(const peerinfo& peer);

// The answering node's name as the value callbacks see it: its first 32 bytes, zero-padded.
NodeName sender_name(const peerinfo& peer);

// The 32-byte destination field of a send-message report: at most 31 characters of `key`.
NodeName message_destination(const std::string& key);

// Whether `text` is a kick notice: the part before its first '{' (which must not be its first
// character) is "USER_KICKED".
bool is_kick_notice(const char* text, size_t length);

}  // namespace VYNFramework
