// Writing of VYNP attributes (header and value) into a bounded buffer.
#pragma once

#include <cstdint>

#include "protocol/MessageAttrs.h"
#include "protocol/Type26Attr.h"
#include "protocol/WireWriter.h"

namespace VYNFramework {

// Each write_attr writes the slot as an attribute of the given type: the two flags of its stored
// header, the length of what is written, then the value. The writer fails (see WireWriter) when
// the buffer is too small, a value would exceed 65535 bytes, or a stored length or count exceeds
// its field (then nothing past the field is read). Absent sub-attributes are left out; a lookup
// key or resource object without its resource id is written without it.
void write_attr(WireWriter& w, uint8_t type, const u32_field& slot);
void write_attr(WireWriter& w, uint8_t type, const peerinfo& slot);
void write_attr(WireWriter& w, uint8_t type, const peerlist& slot);
void write_attr(WireWriter& w, uint8_t type, const resourceobject& slot);
void write_attr(WireWriter& w, uint8_t type, const type12_attr& slot);
// Left out whole unless its 9 or 8 peer list, resources or relay allocations are non-empty or
// its sub-attribute 27 is present. Of more than 15 resources, 15 chosen at random are written.
void write_attr(WireWriter& w, uint8_t type, const type26_attr& slot);
void write_attr(WireWriter& w, uint8_t type, const type31_attr& slot);
void write_attr(WireWriter& w, uint8_t type, const type5_attr& slot);
void write_attr(WireWriter& w, uint8_t type, const type6_attr& slot);
void write_attr(WireWriter& w, uint8_t type, const type7_attr& slot);
void write_attr(WireWriter& w, uint8_t type, const type34_attr& slot);
// Fails for texts longer than 1399 / 99 bytes.
void write_attr(WireWriter& w, uint8_t type, const type36_attr& slot);
void write_attr(WireWriter& w, uint8_t type, const type39_attr& slot);
// Fails for data longer than 1400 bytes.
void write_attr(WireWriter& w, uint8_t type, const type41_attr& slot);

// Most resource objects one message (or one attribute 26) carries.
inline constexpr size_t kMaxResourcesWritten = 15;

}  // namespace VYNFramework
