// A one-line picture of a message for the engine's log (module `stun_msg_dump`).
#pragma once

#include "nat/p2p/pjnath/stun_msg.h"

// Writes the dump line into buf (always zero-terminated; a piece that does not fit ends the line)
// and returns buf; null for a missing message or buffer. `printed` (optional) gets its length.
char* stun_msg_dump(const stun_message* msg, char* buf, pj_size_t size, pj_size_t* printed);

// Whether "SIP/2.0" lies wholly within the first min(len, 100) bytes.
bool stun_is_sip(const pj_uint8_t* data, pj_size_t len);
