// Reading of VYNP attribute values from received bytes.
#pragma once

#include "protocol/MessageAttrs.h"
#include "protocol/Type26Attr.h"
#include "protocol/WireReader.h"

namespace VYNFramework {

// Reads a 4-byte attribute header; false when it does not fit.
bool read_attr_header(WireReader& r, attr_header& h);

// Each read_value reads the value that follows header h from r into the slot, stores h and marks
// the slot present; the fields it carries replace those the slot held. Every read is bounded by r
// and a nested read also by its enclosing value. False when the value is malformed: a header, a
// length, a count or an inner length that runs past its bound, an address list of more than 16
// entries, request-payload texts longer than 1399 / 99 bytes or not adding up to the value.
// A byte or text value over its limit, and a request or super-node payload over 1400 bytes, are
// stepped over and not kept. Unknown sub-attributes are stepped over by their length.
// Fixed values (32-bit slots, 7, 39) read their own size whatever the length field says.
bool read_value(WireReader& r, const attr_header& h, u32_field& slot);
bool read_value(WireReader& r, const attr_header& h, peerinfo& slot);
bool read_value(WireReader& r, const attr_header& h, peerlist& slot);
bool read_value(WireReader& r, const attr_header& h, resourceobject& slot);
bool read_value(WireReader& r, const attr_header& h, type12_attr& slot);
bool read_value(WireReader& r, const attr_header& h, turnalloc& slot);
bool read_value(WireReader& r, const attr_header& h, type26_attr& slot);
bool read_value(WireReader& r, const attr_header& h, type31_attr& slot);
bool read_value(WireReader& r, const attr_header& h, type5_attr& slot);
bool read_value(WireReader& r, const attr_header& h, type6_attr& slot);
bool read_value(WireReader& r, const attr_header& h, type7_attr& slot);
bool read_value(WireReader& r, const attr_header& h, type34_attr& slot);
bool read_value(WireReader& r, const attr_header& h, type36_attr& slot);
bool read_value(WireReader& r, const attr_header& h, type39_attr& slot);
bool read_value(WireReader& r, const attr_header& h, type41_attr& slot);

}  // namespace VYNFramework
