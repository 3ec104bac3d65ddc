// VYNPMessage: one VYNP message in memory, with its wire codec.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "protocol/MessageAttrs.h"
#include "protocol/Method.h"
#include "protocol/NodeIdLength.h"
#include "protocol/ResourceList.h"
#include "protocol/Type26Attr.h"

namespace VYNFramework {

class WireReader;
class WireWriter;

// A 16-byte header, the originator id (and for classes 2 and 3 the responder id), then a body of
// attributes. Each attribute type has one slot (the last received wins) or a list (peer infos
// after the first, resources); every slot has a fixed capacity, so decoding allocates nothing
// but list elements (received resources: their bytes and an index, see ResourceList). Used by
// one thread at a time; owns its lists.
class VYNPMessage {
public:
    // Every slot empty, version 1, class 0 (request), hop byte 255, ids zeroed.
    VYNPMessage();

    // Version 1, ack cleared, every attribute slot absent and every list empty. The other header
    // fields and both ids stay as they are.
    void reset();

    // Fills the message from one datagram of `length` bytes. 0 on success. -1 when:
    //  - the datagram is shorter than the 16-byte header (nothing is changed but the attributes,
    //    which are all absent);
    //  - the ids do not fit (header fields as read, id lengths 0, no attribute present);
    //  - the body-length field does not match the bytes after the ids, or the body is malformed
    //    (see read_value in AttrDecoder.h): header fields and ids as read, no attribute present.
    // The magic is stored, never compared. Unknown attribute types are stepped over.
    int decode(const unsigned char* data, int length);

    // Writes the message into buffer and returns the number of bytes written (header, ids and
    // body); sets magic to 0x596ABF0D and body_length to the body's size. Returns -1 when the
    // message does not fit in `capacity` bytes or a stored length exceeds its field: nothing is
    // written past the capacity, but the buffer then holds no usable message and must not be
    // sent. Of more than 15 resources only the last 15 are written.
    int encode(unsigned char* buffer, int capacity);

    // Transaction key: lowercase hex of the originator id (4 bytes for Bootstrap, else the
    // process-wide node-id length) followed by the transaction id in decimal.
    std::string get_key() const;

    // Header.
    uint8_t version = 1;                // 2 bits
    uint8_t msg_class = CLASS_REQUEST;  // 2 bits: 0 request, 3 response
    bool ack = false;                   // the message acknowledges a response
    bool peer_flag = false;             // byte 0 bit 2
    bool spare_flag = false;            // byte 0 bit 1
    uint16_t status = 0;                // 9 bits; on the wire only for classes 2 and 3
    uint8_t method = 0;                 // vynp_method
    uint8_t hop = kVynpHop;
    uint32_t magic = 0;
    uint32_t transaction_id = 0;
    uint32_t body_length = 0;
    unsigned char originator_id[kMaxNodeIdLength];
    int32_t originator_id_length = 0;
    unsigned char responder_id[kMaxNodeIdLength];
    int32_t responder_id_length = 0;

    // Body, one slot per attribute type (written in the order of encode, see VYNPMessage.cpp).
    peerinfo peer_info;               // 0, first occurrence
    std::list<peerinfo> extra_peers;  // 0, further occurrences in order
    u32_field attr14;                 // 14
    type5_attr attr5;                 // 5
    peerlist attr8;                   // 8 peer list
    peerlist attr9;                   // 9 peer list
    ResourceList resources;           // 13, in order
    type6_attr attr6;                 // 6
    type12_attr attr12;               // 12 lookup key
    type7_attr attr7;                 // 7
    type26_attr attr26;               // 26
    type31_attr attr31;               // 31
    type34_attr attr34;               // 34
    u32_field attr35;                 // 35
    type36_attr attr36;               // 36 request payload
    u32_field attr38;                 // 38 response id
    type39_attr attr39;               // 39 response flags
    type41_attr attr41;               // 41 super-node payload

private:
    void clear_attributes();
    bool read_attribute(WireReader& body, const attr_header& h);
    void write_header(WireWriter& w) const;
    void write_body(WireWriter& w);
};

}  // namespace VYNFramework
