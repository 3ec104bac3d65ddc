/*
 * Writes slots as attributes, a header followed by the value, in the layout that the decoder
 * reads. The type comes from the caller because one record can go out under different numbers, as
 * a peer list does under 8 and 9. Values whose size is known get their length at once, while
 * values made of sub-attributes are wrapped in a Composite that fills it in afterwards. Nothing is
 * returned: a length or count beyond its field puts the writer into its failed state, which is
 * where a caller finds out.
 */
#include "protocol/AttrEncoder.h"

#include <arpa/inet.h>

#include <cstring>

#include "protocol/ResourcePicker.h"

namespace VYNFramework {
namespace {

// Type and length are arguments because those in h describe the attribute as received and need not
// match what is written now. Of h only the flags are used; both set give 0xC0.
void write_header(WireWriter& w, uint8_t type, const attr_header& h, uint16_t length) {
    w.u8(type);
    w.u8(static_cast<uint8_t>((h.flag1 ? 0x80 : 0) | (h.flag2 ? 0x40 : 0)));
    w.u16(length);
}

// A value made of sub-attributes: a placeholder header first, its length filled in at the end.
class Composite {
public:
    // The position is taken before the header is written, so m_mark points at the type byte.
    Composite(WireWriter& w, uint8_t type, const attr_header& h) : m_w(w), m_mark(w.position()) {
        write_header(w, type, h, 0);
    }
    // Runs at the end of the enclosing scope, so the whole value must be written while the object
    // lives. A nested Composite closes before the outer one, whose length then includes it.
    ~Composite() {
        // The 4 header bytes do not count. With the header at 100 and the writer at 119 the length
        // is 15, stored at 102.
        const size_t length = m_w.position() - m_mark - 4;
        if (length > 0xFFFF)
            m_w.fail();
        else
            m_w.patch_u16(m_mark + 2, static_cast<uint16_t>(length));
    }
    // A copy would patch the same header a second time when it is destroyed.
    Composite(const Composite&) = delete;
    Composite& operator=(const Composite&) = delete;

private:
    WireWriter& m_w;
    size_t m_mark;
};

template <int N>
void put_bytes(WireWriter& w, uint8_t type, const byte_field<N>& f) {
    // The length is signed, so a negative one is refused before it can turn into a huge size_t.
    // Presence is not tested here, which is what attribute 6 needs for its ids.
    if (f.length < 0 || f.length > N) return w.fail();
    write_header(w, type, f.header, static_cast<uint16_t>(f.length));
    w.bytes(f.data, static_cast<size_t>(f.length));
}

template <int N>
void write_bytes(WireWriter& w, uint8_t type, const byte_field<N>& f) {
    if (f.present) put_bytes(w, type, f);
}

template <int N>
void write_text(WireWriter& w, uint8_t type, const text_field<N>& f) {
    if (!f.present) return;
    // Checked before the header is written; the NUL that follows the text in memory is not sent.
    if (f.length < 0 || f.length > N) return w.fail();
    write_header(w, type, f.header, static_cast<uint16_t>(f.length));
    w.bytes(f.text, static_cast<size_t>(f.length));
}

void write_fixed(WireWriter& w, uint8_t type, const small_field_a& f) {
    if (!f.present) return;
    write_header(w, type, f.header, small_field_a::kLengthField);
    w.u8(f.flag);
    w.u32(f.a);
    w.u32(f.b);
}

void write_fixed(WireWriter& w, uint8_t type, const small_field_b& f) {
    if (!f.present) return;
    write_header(w, type, f.header, small_field_b::kLengthField);
    w.u8(f.flag);
    w.u16(f.value);
}

void write_fixed(WireWriter& w, uint8_t type, const small_field_c& f) {
    if (!f.present) return;
    write_header(w, type, f.header, small_field_c::kLengthField);
    w.u8(f.flag);
    w.u32(f.value);
}

void write_sub(WireWriter& w, uint8_t type, const u32_field& f) {
    // The presence test belongs here because write_attr writes a 32-bit slot whether it is present
    // or not.
    if (f.present) write_attr(w, type, f);
}

// Network-order bytes of a dotted IPv4 text. Plain "a.b.c.d" in decimal is read here; any other
// form is left to inet_addr (octal and short forms; 255.255.255.255 for a bad text).
void ipv4_bytes(const char* text, unsigned char out[4]) {
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        unsigned value = 0;
        int digits = 0;
        // Stopping after four digits keeps value at 9999 or less, so it cannot overflow, and four
        // digits are never plain.
        for (; *p >= '0' && *p <= '9' && digits < 4; ++p, ++digits)
            value = value * 10 + unsigned(*p - '0');
        // p is already past the digits, so p[-digits] is the first one. A leading zero is refused
        // because inet_addr reads it as octal: 010 is 8, not 10.
        const bool plain = digits > 0 && value <= 255 && (digits == 1 || p[-digits] != '0');
        if (!plain || *p != (i < 3 ? '.' : '\0')) {
            // The result is already in network order and replaces all four bytes, including octets
            // stored by earlier passes.
            const in_addr_t ip = inet_addr(text);
            std::memcpy(out, &ip, 4);
            return;
        }
        out[i] = static_cast<unsigned char>(value);
        ++p;
    }
}

void write_entry(WireWriter& w, const address_entry& e) {
    w.u8(static_cast<uint8_t>((e.second_address ? 0x80 : 0) | (e.family & 0x0F)));
    w.u8(e.byte1);
    w.u8(e.byte2);
    w.u32(e.value);
    // Transport 2 and kind 1 give 0x21; the cast drops transport bits above the low four.
    w.u8(static_cast<uint8_t>(e.transport << 4 | (e.kind & 0x0F)));
    w.u16(e.port);
    // Must come before ipv4_bytes, which reads on until it meets a character that ends the number.
    if (!std::memchr(e.ip, '\0', sizeof e.ip)) return w.fail();  // text runs past its field
    unsigned char ip[4];
    ipv4_bytes(e.ip, ip);
    w.bytes(ip, 4);
    if (e.second_address) w.zeros(addresslist::kSecondAddressSize);
}

void write_addresses(WireWriter& w, const addresslist& list) {
    if (!list.present) return;
    // Tested before the Composite writes a header, and it also keeps the loop inside the array.
    if (list.count > addresslist::kMaxEntries) return w.fail();
    Composite value(w, SUB_ADDRESS_LIST, list.header);
    w.u8(list.count);
    for (int i = 0; i < list.count; ++i) write_entry(w, list.entries[i]);
}

void write_turnalloc(WireWriter& w, const turnalloc& t) {
    Composite value(w, SUB_RELAY_ALLOC, t.header);
    w.u16(t.value);
    write_fixed(w, SUB_27, t.sub27);
    write_addresses(w, t.addresses);
}

// b0, b1 and the keyed prefix of a resource object or lookup key (sub-type 15 writes nothing).
void write_keyed(WireWriter& w, const keyed_value& k) {
    w.u8(k.b0);
    w.u8(k.b1);
    write_bytes(w, SUB_RESOURCE_ID, k.resource_id);
    // The peer overload does not look at present itself, so the test is made here.
    if (k.owner.present) write_attr(w, SUB_PEER, k.owner);
    write_text(w, SUB_NAME, k.name);
}

}  // namespace

void write_attr(WireWriter& w, uint8_t type, const u32_field& slot) {
    write_header(w, type, slot.header, 4);
    w.u32(slot.value);
}

void write_attr(WireWriter& w, uint8_t type, const peerinfo& p) {
    Composite value(w, type, p.header);
    write_bytes(w, SUB_PEER_ID, p.id);
    write_text(w, SUB_NAME, p.name);
    write_sub(w, SUB_4, p.sub4);
    write_addresses(w, p.addresses);
    write_sub(w, SUB_28, p.sub28);
    write_fixed(w, SUB_27, p.sub27);
    write_bytes(w, SUB_SESSION, p.session);
}

void write_attr(WireWriter& w, uint8_t type, const peerlist& l) {
    Composite value(w, type, l.header);
    // The count is taken from the list itself and not from l.count, which holds the number last
    // received.
    w.u8(static_cast<uint8_t>(l.peers.size()));
    for (const peerinfo& p : l.peers) write_attr(w, SUB_PEER, p);
}

void write_attr(WireWriter& w, uint8_t type, const resourceobject& o) {
    Composite value(w, type, o.header);
    write_keyed(w, o);
    write_bytes(w, SUB_18, o.sub18);
    write_sub(w, SUB_14, o.sub14);
    write_bytes(w, SUB_17, o.sub17);
    write_text(w, SUB_25, o.sub25);
    write_addresses(w, o.addresses);
}

void write_attr(WireWriter& w, uint8_t type, const type12_attr& k) {
    Composite value(w, type, k.header);
    write_keyed(w, k);
    write_bytes(w, SUB_37, k.sub37);
}

void write_attr(WireWriter& w, uint8_t type, const type26_attr& t) {
    // Has to come before the Composite, whose constructor already writes a header. Peers or a
    // sub-attribute 29 alone do not cause the attribute to be written.
    if (t.list9.peers.empty() && t.list8.peers.empty() && t.resources.empty() && !t.sub27.present &&
        t.allocations.empty())
        return;
    Composite value(w, type, t.header);
    write_fixed(w, SUB_27, t.sub27);
    write_fixed(w, SUB_29, t.sub29_a);
    write_fixed(w, SUB_29, t.sub29_b);
    if (!t.list9.peers.empty()) write_attr(w, SUB_PEER_LIST9, t.list9);
    if (!t.list8.peers.empty()) write_attr(w, SUB_PEER_LIST8, t.list8);
    // The picker is told the total up front and asked once per resource, so those chosen go out in
    // list order.
    ResourcePicker picker(t.resources.size(), kMaxResourcesWritten);
    for (const resourceobject& o : t.resources)
        if (picker.take()) write_attr(w, SUB_RESOURCE, o);
    for (const turnalloc& a : t.allocations) write_turnalloc(w, a);
    for (const peerinfo& p : t.peers) write_attr(w, SUB_PEER, p);
}

void write_attr(WireWriter& w, uint8_t type, const type31_attr& t) {
    Composite value(w, type, t.header);
    // The decoder sorts these fields by their flag byte and not by position, so the field at index
    // 1 must carry flag 1 to return to the same slot.
    for (int i = 0; i < 2; ++i) {
        write_fixed(w, SUB_27, t.sub27[i]);
        write_fixed(w, SUB_29, t.sub29[i]);
        write_fixed(w, SUB_30, t.sub30[i]);
    }
}

void write_attr(WireWriter& w, uint8_t type, const type5_attr& t) {
    // b[4] is sent as a byte and also gives the data length, so 3 there makes a length of 8.
    write_header(w, type, t.header, static_cast<uint16_t>(5 + t.b[4]));
    w.bytes(t.b, sizeof t.b);
    w.bytes(t.data, t.b[4]);
}

void write_attr(WireWriter& w, uint8_t type, const type6_attr& t) {
    Composite value(w, type, t.header);
    // The number is cut to six bits so that it cannot spill out of the byte: 5 with flag_a alone
    // gives 0x16.
    w.u8(static_cast<uint8_t>((t.number & 0x3F) << 2 | (t.flag_a ? 2 : 0) | (t.flag_b ? 1 : 0)));
    put_bytes(w, SUB_PEER_ID, t.id1);  // always; the second id only with flag B
    if (t.flag_b) put_bytes(w, SUB_PEER_ID, t.id2);
}

void write_attr(WireWriter& w, uint8_t type, const type7_attr& t) {
    uint8_t bits = 0;
    // flags[0] goes to bit 7 and flags[5] to bit 2, so flags 0 and 2 alone give 0xA0.
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint8_t>((t.flags[i] ? 1 : 0) << (7 - i));
    write_header(w, type, t.header, 4);
    w.u8(bits);
    w.zeros(3);
}

void write_attr(WireWriter& w, uint8_t type, const type34_attr& t) {
    Composite value(w, type, t.header);
    // Writes nothing for an absent list; the value is then just 5 bytes, by which the decoder
    // recognises that case.
    write_addresses(w, t.addresses);
    w.u8(t.byte);
    w.u32(t.value);
}

void write_attr(WireWriter& w, uint8_t type, const type36_attr& t) {
    // Checked first, so that the texts are not read past their buffers and the length below fits
    // in 16 bits.
    if (t.len1 > type36_attr::kMaxText1 || t.len2 > type36_attr::kMaxText2) return w.fail();
    write_header(w, type, t.header, static_cast<uint16_t>(12 + t.len1 + t.len2));
    w.u32(t.number);
    w.u32(t.len1);
    w.u32(t.len2);
    w.bytes(t.text1, t.len1);
    w.bytes(t.text2, t.len2);
}

void write_attr(WireWriter& w, uint8_t type, const type39_attr& t) {
    write_header(w, type, t.header, 2);
    w.u8(t.last_response);
    w.u8(t.continue_flag);
}

void write_attr(WireWriter& w, uint8_t type, const type41_attr& t) {
    if (t.length > type41_attr::kMaxData) return w.fail();
    // The 8 covers the two 32-bit numbers before the data.
    write_header(w, type, t.header, static_cast<uint16_t>(8 + t.length));
    w.u32(t.number);
    w.u32(t.length);
    w.bytes(t.data, t.length);
}

}  // namespace VYNFramework
