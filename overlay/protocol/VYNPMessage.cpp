/*
 * Converts a VYNP message to bytes and back. decode() reads the fixed header, then the ids, then
 * walks the body through read_attribute(); encode() writes the same layout with write_header() and
 * write_body(), and repeats the header once the body size is known. The present flag of a slot
 * decides whether it is written. get_key() joins originator id and transaction id into the text by
 * which StatusMgr finds transactions.
 */
#include "protocol/VYNPMessage.h"

#include <cstdio>
#include <cstring>

#include "comlib/HexString.h"
#include "protocol/AttrDecoder.h"
#include "protocol/AttrEncoder.h"

namespace VYNFramework {
namespace {

// These classes carry a responder id and a status; for the others both are left off the wire.
bool has_responder(uint8_t msg_class) {
    return msg_class == 2 || msg_class == 3;
}

// The message has no field for the id length, so both ends must be set to the same one.
int32_t id_length_for(uint8_t method) {
    return method == METHOD_BOOTSTRAP ? kBootstrapIdLength : node_id_length();
}

// Guards the copies in write_header: a negative length would become a huge size_t, and one above
// 512 would run past the id field.
bool valid_id_length(int32_t length) {
    return length >= 0 && length <= kMaxNodeIdLength;
}

template <class Slot>
void write_if_present(WireWriter& w, uint8_t type, const Slot& slot) {
    if (slot.present) write_attr(w, type, slot);
}

}  // namespace

VYNPMessage::VYNPMessage() {
    std::memset(originator_id, 0, sizeof originator_id);
    std::memset(responder_id, 0, sizeof responder_id);
}

// Method, ids, transaction id and the remaining header fields keep their values; the caller sets
// them.
void VYNPMessage::reset() {
    version = 1;
    ack = false;
    clear_attributes();
}

void VYNPMessage::clear_attributes() {
    peer_info.clear();
    extra_peers.clear();
    attr14.clear();
    attr5.clear();
    attr8.clear();
    attr9.clear();
    resources.clear();
    attr6.clear();
    attr12.clear();
    attr7.clear();
    attr26.clear();
    attr31.clear();
    attr34.clear();
    attr35.clear();
    attr36.clear();
    attr38.clear();
    attr39.clear();
    attr41.clear();
}

int VYNPMessage::decode(const unsigned char* data, int length) {
    clear_attributes();
    if (!data || length < kVynpHeaderSize) return -1;
    WireReader r(data, static_cast<size_t>(length));
    uint8_t byte0 = 0, byte1 = 0;
    r.u8(byte0);  // the 16 header bytes are there: these reads succeed
    r.u8(byte1);
    r.u8(method);
    r.u8(hop);
    r.u32(magic);
    r.u32(transaction_id);
    r.u32(body_length);
    version = byte0 >> 6;
    msg_class = (byte0 >> 4) & 3;
    ack = (byte0 & 0x08) != 0;
    peer_flag = (byte0 & 0x04) != 0;
    spare_flag = (byte0 & 0x02) != 0;
    // The status has nine bits, the top one in byte 0: bytes 0x71 0x2C give version 1, class 3 and
    // status 256 + 44 = 300.
    status = has_responder(msg_class) ? static_cast<uint16_t>((byte0 & 1) << 8 | byte1) : 0;

    const int32_t id_length = id_length_for(method);
    const bool responder = has_responder(msg_class);
    // Checked for both ids at once so that neither is read in part: with 20-byte ids a response
    // needs 40 bytes here, a request 20.
    if (r.remaining() < static_cast<size_t>(id_length) * (responder ? 2 : 1)) {
        originator_id_length = responder_id_length = 0;
        return -1;
    }
    r.bytes(originator_id, static_cast<size_t>(id_length));
    originator_id_length = id_length;
    responder_id_length = 0;
    if (responder) {
        r.bytes(responder_id, static_cast<size_t>(id_length));
        responder_id_length = id_length;
    }

    // The body must fill the rest of the datagram exactly. On a mismatch the header and ids stay
    // set, which lets StatusMgr route the message, but it has no attributes.
    if (body_length != r.remaining()) return -1;
    while (!r.at_end()) {
        attr_header h;
        if (!read_attr_header(r, h) || !read_attribute(r, h)) {
            // Attributes are kept all or none: one malformed attribute also drops those read
            // before it.
            clear_attributes();
            return -1;
        }
    }
    return 0;
}

bool VYNPMessage::read_attribute(WireReader& body, const attr_header& h) {
    switch (h.type) {
        case ATTR_PEER_INFO:
            // The first peer info fills peer_info and later ones are appended to extra_peers. An
            // element whose read fails is removed by decode's clean-up.
            if (!peer_info.present) return read_value(body, h, peer_info);
            extra_peers.emplace_back();
            return read_value(body, h, extra_peers.back());
        case ATTR_RESOURCE:
            return resources.read(body, h);
        case ATTR_TYPE5:
            return read_value(body, h, attr5);
        case ATTR_TYPE6:
            return read_value(body, h, attr6);
        case ATTR_TYPE7:
            return read_value(body, h, attr7);
        case ATTR_PEER_LIST8:
            return read_value(body, h, attr8);
        case ATTR_PEER_LIST9:
            return read_value(body, h, attr9);
        case ATTR_LOOKUP_KEY:
            return read_value(body, h, attr12);
        case ATTR_TYPE14:
            return read_value(body, h, attr14);
        case ATTR_TYPE26:
            return read_value(body, h, attr26);
        case ATTR_TYPE31:
            return read_value(body, h, attr31);
        case ATTR_TYPE34:
            return read_value(body, h, attr34);
        case ATTR_TYPE35:
            return read_value(body, h, attr35);
        case ATTR_REQUEST_PAYLOAD:
            return read_value(body, h, attr36);
        case ATTR_RESPONSE_ID:
            return read_value(body, h, attr38);
        case ATTR_RESPONSE_FLAGS:
            return read_value(body, h, attr39);
        case ATTR_SN_PAYLOAD:
            return read_value(body, h, attr41);
        default:
            // An unknown type is stepped over by its length, so the attributes after it can still
            // be read.
            return body.skip(h.length);
    }
}

int VYNPMessage::encode(unsigned char* buffer, int capacity) {
    if (!buffer || capacity <= 0 || !valid_id_length(originator_id_length) ||
        !valid_id_length(responder_id_length))
        return -1;
    magic = kVynpMagic;
    WireWriter w(buffer, static_cast<size_t>(capacity));
    write_header(w);
    // Header plus ids, for example 16 + 2 * 20 = 56 for a response with 20-byte ids.
    const size_t body_start = w.position();
    write_body(w);
    if (!w.ok()) return -1;

    body_length = static_cast<uint32_t>(w.position() - body_start);
    // The first header went out with the old body_length, as the size was not known yet. This one
    // overwrites the same bytes, and its writer ends at body_start, so it cannot reach the body.
    WireWriter head(buffer, body_start);
    write_header(head);
    return static_cast<int>(w.position());
}

void VYNPMessage::write_header(WireWriter& w) const {
    const bool responder = has_responder(msg_class);
    uint8_t byte0 = static_cast<uint8_t>((version & 3) << 6 | (msg_class & 3) << 4 | ack << 3 |
                                         peer_flag << 2 | spare_flag << 1);
    uint8_t byte1 = 0;
    if (responder) {
        // Only the low nine bits of the status are sent, matching decode.
        byte0 |= (status >> 8) & 1;
        byte1 = static_cast<uint8_t>(status);
    }
    w.u8(byte0);
    w.u8(byte1);
    w.u8(method);
    w.u8(hop);
    w.u32(magic);
    w.u32(transaction_id);
    w.u32(body_length);
    w.bytes(originator_id, static_cast<size_t>(originator_id_length));
    if (responder) w.bytes(responder_id, static_cast<size_t>(responder_id_length));
}

// The order is fixed but not numeric: attr39 goes between attr5 and attr8. decode accepts any
// order.
void VYNPMessage::write_body(WireWriter& w) {
    write_if_present(w, ATTR_PEER_INFO, peer_info);
    for (const peerinfo& p : extra_peers) write_attr(w, ATTR_PEER_INFO, p);
    write_if_present(w, ATTR_TYPE14, attr14);
    write_if_present(w, ATTR_TYPE5, attr5);
    write_if_present(w, ATTR_RESPONSE_FLAGS, attr39);
    write_if_present(w, ATTR_PEER_LIST8, attr8);
    write_if_present(w, ATTR_PEER_LIST9, attr9);
    // Over the limit, the oldest resources are left out: if the limit were 10, a list of 12 would
    // be written from index 2.
    const size_t first =
        resources.size() > kMaxResourcesWritten ? resources.size() - kMaxResourcesWritten : 0;
    for (size_t i = first; i < resources.size(); ++i) resources.write(w, ATTR_RESOURCE, i);
    write_if_present(w, ATTR_TYPE6, attr6);
    write_if_present(w, ATTR_LOOKUP_KEY, attr12);
    write_if_present(w, ATTR_TYPE26, attr26);
    write_if_present(w, ATTR_TYPE7, attr7);
    write_if_present(w, ATTR_TYPE31, attr31);
    write_if_present(w, ATTR_TYPE34, attr34);
    write_if_present(w, ATTR_TYPE35, attr35);
    write_if_present(w, ATTR_REQUEST_PAYLOAD, attr36);
    write_if_present(w, ATTR_RESPONSE_ID, attr38);
    write_if_present(w, ATTR_SN_PAYLOAD, attr41);
}

std::string VYNPMessage::get_key() const {
    // The length comes from the method, not from originator_id_length, so the key does not depend
    // on whether the message was decoded or built here.
    const int32_t id_length = id_length_for(method);
    // Room for 1024 hex digits, the 10 decimal digits of the largest transaction id and the
    // terminator.
    char key[2 * kMaxNodeIdLength + 11];
    const int32_t digits = comLib::char_to_hexstring(originator_id, id_length, key);
    // Bootstrap id bytes 1, 2, 3, 4 with transaction id 77 give "0102030477".
    std::snprintf(key + digits, sizeof key - static_cast<size_t>(digits), "%u", transaction_id);
    return key;
}

}  // namespace VYNFramework
