/*
 * Fills attribute slots from received bytes, each value read by the read_value overload for its
 * slot type. The 4-byte header is read first with read_attr_header and then passed on, so the
 * reader must stand at the first byte of the value. Values with nested parts go through
 * read_composite, which limits a sub-reader to the value's length and hands each sub-attribute to
 * a lambda that picks the field by type. A false from a nested read ends the enclosing reads too,
 * and fields filled before that point keep their new contents.
 */
#include "protocol/AttrDecoder.h"

namespace VYNFramework {
namespace {

// The whole header is stored because the encoder writes its two flags back out; the encoder works
// out the length afresh.
void mark_present(attr_slot& slot, const attr_header& h) {
    slot.header = h;
    slot.present = true;
}

// Reads a value made of sub-attributes: `lead` reads the bytes before them, then on_sub(header,
// value reader) runs for each sub-attribute until the end of the value.
template <class Lead, class OnSub>
bool read_composite(WireReader& r, const attr_header& h, attr_slot& slot, Lead&& lead,
                    OnSub&& on_sub) {
    WireReader v;
    // The leading bytes are read from v, so a value too short for them fails here, before the slot
    // is marked.
    if (!r.take(h.length, v) || !lead(v)) return false;
    // Marked before the loop, so a value without sub-attributes still counts as present. After a
    // false return the slot can therefore be present with only part of its fields filled.
    mark_present(slot, h);
    // The next header is read from wherever on_sub leaves v, so a handler must also consume the
    // sub-attributes it does not want. Each pass takes at least the 4 header bytes, which
    // guarantees that the loop ends.
    while (!v.at_end()) {
        attr_header s;
        if (!read_attr_header(v, s) || !on_sub(s, v)) return false;
    }
    return true;
}

template <class OnSub>
bool read_composite(WireReader& r, const attr_header& h, attr_slot& slot, OnSub&& on_sub) {
    return read_composite(
        r, h, slot, [](WireReader&) { return true; }, on_sub);
}

template <int N>
bool read_bytes(WireReader& r, const attr_header& h, byte_field<N>& f) {
    if (h.length > N) return r.skip(h.length);  // over its limit: not kept
    // The limit is checked first because data holds just N bytes. A value over it leaves the field
    // as it was, without failing the enclosing read.
    if (!r.bytes(f.data, h.length)) return false;
    f.length = h.length;
    mark_present(f, h);
    return true;
}

template <int N>
bool read_text(WireReader& r, const attr_header& h, text_field<N>& f) {
    if (h.length > N) return r.skip(h.length);
    if (!r.bytes(f.text, h.length)) return false;
    // The buffer has N + 1 characters, so the NUL fits even when the length is exactly N.
    f.text[h.length] = '\0';
    f.length = h.length;
    mark_present(f, h);
    return true;
}

bool read_fixed(WireReader& r, const attr_header& h, small_field_a& f) {
    // Takes 9 bytes (1 + 4 + 4) and does not consult h.length.
    if (!r.u8(f.flag) || !r.u32(f.a) || !r.u32(f.b)) return false;
    mark_present(f, h);
    return true;
}

bool read_fixed(WireReader& r, const attr_header& h, small_field_b& f) {
    // Takes 3 bytes (1 + 2), again independent of h.length.
    if (!r.u8(f.flag) || !r.u16(f.value)) return false;
    mark_present(f, h);
    return true;
}

bool read_fixed(WireReader& r, const attr_header& h, small_field_c& f) {
    // Takes 5 bytes (1 + 4), again independent of h.length.
    if (!r.u8(f.flag) || !r.u32(f.value)) return false;
    mark_present(f, h);
    return true;
}

// A small field that goes to the first or second slot of a pair by its flag byte (1 the second,
// 0 the first); any other flag drops it.
template <class Field>
bool read_into_pair(WireReader& r, const attr_header& h, Field (&pair)[2]) {
    // Read into a local first, since the flag that chooses the slot is part of the value. A
    // dropped field has still been consumed, so the reader stands at the next header.
    Field f;
    if (!read_fixed(r, h, f)) return false;
    // The flag is unsigned, so this one comparison bounds the index. A repeated flag replaces the
    // earlier field.
    if (f.flag <= 1) pair[f.flag] = f;
    return true;
}

// Dotted text of a network-order IPv4 address; out holds 16 characters.
void format_ipv4(const unsigned char octets[4], char* out) {
    for (int i = 0; i < 4; ++i) {
        unsigned v = octets[i];
        if (v >= 100) *out++ = static_cast<char>('0' + v / 100);
        // Testing v and not the digit keeps an inner zero: 105 gives 1, then 10 % 10 = 0, then 5.
        if (v >= 10) *out++ = static_cast<char>('0' + v / 10 % 10);
        *out++ = static_cast<char>('0' + v % 10);
        *out++ = i < 3 ? '.' : '\0';
    }
}

bool read_entry(WireReader& v, address_entry& e) {
    uint8_t first, kinds;
    unsigned char ip[4];
    // The order of the reads is the wire order, and their sizes add up to 14 bytes (1 + 1 + 1 + 4
    // + 1 + 2 + 4).
    if (!v.u8(first) || !v.u8(e.byte1) || !v.u8(e.byte2) || !v.u32(e.value) || !v.u8(kinds) ||
        !v.u16(e.port) || !v.bytes(ip, 4))
        return false;
    // A first byte of 0x84 means a second address and family 4; a kinds byte of 0x21 means
    // transport 2 and kind 1.
    e.second_address = (first & 0x80) != 0;
    e.family = first & 0x0F;
    e.transport = kinds >> 4;
    e.kind = kinds & 0x0F;
    format_ipv4(ip, e.ip);
    // The 6 extra bytes have to be consumed, or the next entry would be read from the middle of
    // this one.
    return !e.second_address || v.skip(addresslist::kSecondAddressSize);
}

bool read_addresses(WireReader& r, const attr_header& h, addresslist& list) {
    WireReader v;
    uint8_t count;
    // The count is checked before the loop because it bounds the index into the fixed array; 16 is
    // still accepted.
    if (!r.take(h.length, v) || !v.u8(count) || count > addresslist::kMaxEntries) return false;
    for (int i = 0; i < count; ++i)
        if (!read_entry(v, list.entries[i])) return false;
    // Stored only after the last entry is read, so a failed list keeps its old count although some
    // entries may already be overwritten. Bytes after the last entry are ignored.
    list.count = count;
    mark_present(list, h);
    return true;
}

template <class Record>
bool append_read(WireReader& r, const attr_header& h, std::list<Record>& list) {
    // The record is built inside the list and filled there, which avoids copying its large
    // buffers. When the read fails it stays as the last element, partly filled.
    list.emplace_back();
    return read_value(r, h, list.back());
}

// Reads b0, b1 and the sub-attributes of a resource object or lookup key; `more` takes the
// sub-types beyond the keyed prefix.
template <class More>
bool read_keyed(WireReader& r, const attr_header& h, keyed_value& k, More&& more) {
    return read_composite(
        r, h, k, [&](WireReader& v) { return v.u8(k.b0) && v.u8(k.b1); },
        [&](const attr_header& s, WireReader& v) {
            switch (s.type) {
                case SUB_RESOURCE_ID:
                    return read_bytes(v, s, k.resource_id);
                case SUB_15:
                    // Only the header of this sub-attribute is kept; its bytes are stepped over.
                    mark_present(k.sub15, s);
                    return v.skip(s.length);
                case SUB_PEER:
                    return read_value(v, s, k.owner);
                case SUB_NAME:
                    return read_text(v, s, k.name);
                default:
                    // The callback takes over the duty to consume the value, including that of a
                    // type it does not know.
                    return more(s, v);
            }
        });
}

}  // namespace

bool read_attr_header(WireReader& r, attr_header& h) {
    uint8_t flags;
    if (!r.u8(h.type) || !r.u8(flags) || !r.u16(h.length)) return false;
    // The lower six bits are ignored: 0xC0 sets both flags, 0x3F neither.
    h.flag1 = (flags & 0x80) != 0;
    h.flag2 = (flags & 0x40) != 0;
    return true;
}

bool read_value(WireReader& r, const attr_header& h, u32_field& slot) {
    if (!r.u32(slot.value)) return false;
    mark_present(slot, h);
    return true;
}

bool read_value(WireReader& r, const attr_header& h, peerinfo& p) {
    // Sub-attributes are accepted in any order, and a repeated one overwrites the field read
    // before.
    return read_composite(r, h, p, [&](const attr_header& s, WireReader& v) {
        switch (s.type) {
            case SUB_PEER_ID:
                return read_bytes(v, s, p.id);
            case SUB_NAME:
                return read_text(v, s, p.name);
            case SUB_4:
                return read_value(v, s, p.sub4);
            case SUB_ADDRESS_LIST:
                return read_addresses(v, s, p.addresses);
            case SUB_28:
                return read_value(v, s, p.sub28);
            case SUB_27:
                return read_fixed(v, s, p.sub27);
            case SUB_SESSION:
                return read_bytes(v, s, p.session);
            default:
                return v.skip(s.length);
        }
    });
}

bool read_value(WireReader& r, const attr_header& h, peerlist& l) {
    // The count is stored as sent and not compared with the number of records read. Records are
    // appended to those the list already holds.
    return read_composite(
        r, h, l, [&](WireReader& v) { return v.u8(l.count); },
        [&](const attr_header& s, WireReader& v) {
            return s.type == SUB_PEER ? append_read(v, s, l.peers) : v.skip(s.length);
        });
}

bool read_value(WireReader& r, const attr_header& h, resourceobject& o) {
    // Types 11, 15, 0 and 3 are handled by read_keyed and do not reach this switch.
    return read_keyed(r, h, o, [&](const attr_header& s, WireReader& v) {
        switch (s.type) {
            case SUB_18:
                return read_bytes(v, s, o.sub18);
            case SUB_14:
                return read_value(v, s, o.sub14);
            case SUB_17:
                return read_bytes(v, s, o.sub17);
            case SUB_25:
                return read_text(v, s, o.sub25);
            case SUB_ADDRESS_LIST:
                return read_addresses(v, s, o.addresses);
            default:
                return v.skip(s.length);
        }
    });
}

bool read_value(WireReader& r, const attr_header& h, type12_attr& k) {
    return read_keyed(r, h, k, [&](const attr_header& s, WireReader& v) {
        return s.type == SUB_37 ? read_bytes(v, s, k.sub37) : v.skip(s.length);
    });
}

bool read_value(WireReader& r, const attr_header& h, turnalloc& t) {
    return read_composite(
        r, h, t, [&](WireReader& v) { return v.u16(t.value); },
        [&](const attr_header& s, WireReader& v) {
            switch (s.type) {
                case SUB_27:
                    return read_fixed(v, s, t.sub27);
                case SUB_ADDRESS_LIST:
                    return read_addresses(v, s, t.addresses);
                default:
                    return v.skip(s.length);
            }
        });
}

bool read_value(WireReader& r, const attr_header& h, type26_attr& t) {
    return read_composite(r, h, t, [&](const attr_header& s, WireReader& v) {
        switch (s.type) {
            case SUB_27:
                return read_fixed(v, s, t.sub27);
            case SUB_29: {
                // A local is needed because the flag decides the target. Unlike the pairs of
                // attribute 31, a flag other than 1 is not dropped but goes to sub29_a.
                small_field_b f;
                if (!read_fixed(v, s, f)) return false;
                (f.flag == 1 ? t.sub29_b : t.sub29_a) = f;
                return true;
            }
            case SUB_PEER_LIST9:
                return read_value(v, s, t.list9);
            case SUB_PEER_LIST8:
                return read_value(v, s, t.list8);
            case SUB_RESOURCE:
                return append_read(v, s, t.resources);
            case SUB_RELAY_ALLOC:
                return append_read(v, s, t.allocations);
            case SUB_PEER:
                return append_read(v, s, t.peers);
            default:
                return v.skip(s.length);
        }
    });
}

bool read_value(WireReader& r, const attr_header& h, type31_attr& t) {
    return read_composite(r, h, t, [&](const attr_header& s, WireReader& v) {
        switch (s.type) {
            case SUB_27:
                return read_into_pair(v, s, t.sub27);
            case SUB_29:
                return read_into_pair(v, s, t.sub29);
            case SUB_30:
                return read_into_pair(v, s, t.sub30);
            default:
                return v.skip(s.length);
        }
    });
}

bool read_value(WireReader& r, const attr_header& h, type5_attr& t) {
    WireReader v;
    // b comes first because b[4] is the data length: 3 there means 8 bytes in all. One byte cannot
    // exceed 255, the size of data, so no further check is needed.
    if (!r.take(h.length, v) || !v.bytes(t.b, sizeof t.b) || !v.bytes(t.data, t.b[4])) return false;
    mark_present(t, h);
    return true;
}

bool read_value(WireReader& r, const attr_header& h, type6_attr& t) {
    WireReader v;
    uint8_t bits;
    attr_header s;
    if (!r.take(h.length, v) || !v.u8(bits)) return false;
    // A byte of 0x16 (binary 000101 1 0) gives number 5, flag_a set and flag_b clear.
    t.number = bits >> 2;
    t.flag_a = (bits & 0x02) != 0;
    t.flag_b = (bits & 0x01) != 0;
    // The ids are told apart by position, not by the type in their headers.
    if (!read_attr_header(v, s) || !read_bytes(v, s, t.id1)) return false;
    if (t.flag_b && (!read_attr_header(v, s) || !read_bytes(v, s, t.id2))) return false;
    mark_present(t, h);
    return true;
}

bool read_value(WireReader& r, const attr_header& h, type7_attr& t) {
    uint8_t bits;
    if (!r.u8(bits) || !r.skip(3)) return false;
    // The first flag is the top bit: 0xA0 sets flags[0] and flags[2].
    for (int i = 0; i < 6; ++i) t.flags[i] = (bits >> (7 - i)) & 1;
    mark_present(t, h);
    return true;
}

bool read_value(WireReader& r, const attr_header& h, type34_attr& t) {
    constexpr size_t kTail = 5;  // the byte and the 32-bit value
    WireReader v;
    if (!r.take(h.length, v)) return false;
    // Without a list the value is exactly 5 bytes, so a longer one must start with a
    // sub-attribute. A list of one 14-byte entry makes 4 + 1 + 14 + 5 = 24.
    if (v.remaining() > kTail) {  // an address list comes first
        attr_header s;
        if (!read_attr_header(v, s)) return false;
        if (!(s.type == SUB_ADDRESS_LIST ? read_addresses(v, s, t.addresses) : v.skip(s.length)))
            return false;
    }
    if (!v.u8(t.byte) || !v.u32(t.value)) return false;
    mark_present(t, h);
    return true;
}

bool read_value(WireReader& r, const attr_header& h, type36_attr& t) {
    if (h.length > type36_attr::kMaxValue) {
        // The flag lets a caller tell a value that was too long from one that never came, since
        // neither is marked present.
        t.oversized = true;
        return r.skip(h.length);
    }
    WireReader v;
    uint32_t number, len1, len2;
    if (!r.take(h.length, v) || !v.u32(number) || !v.u32(len1) || !v.u32(len2)) return false;
    // The two limits are tested before the sum, so huge lengths cannot wrap it round to a matching
    // total.
    if (len1 > type36_attr::kMaxText1 || len2 > type36_attr::kMaxText2 ||
        12 + len1 + len2 != h.length)
        return false;
    // The results need no check: the lengths add up to exactly what is left in v. Both buffers
    // have one character beyond the limit for the NUL.
    v.bytes(t.text1, len1);
    v.bytes(t.text2, len2);
    t.text1[len1] = '\0';
    t.text2[len2] = '\0';
    t.number = number;
    t.len1 = len1;
    t.len2 = len2;
    mark_present(t, h);
    return true;
}

bool read_value(WireReader& r, const attr_header& h, type39_attr& t) {
    if (!r.u8(t.last_response) || !r.u8(t.continue_flag)) return false;
    mark_present(t, h);
    return true;
}

bool read_value(WireReader& r, const attr_header& h, type41_attr& t) {
    if (h.length > type41_attr::kMaxValue) return r.skip(h.length);
    WireReader v;
    uint32_t number, n;
    // With at most 1400 bytes in the value and 8 taken by the two numbers, n is at most 1392 and
    // fits in data.
    if (!r.take(h.length, v) || !v.u32(number) || !v.u32(n) || n > v.remaining()) return false;
    v.bytes(t.data, n);
    t.number = number;
    t.length = n;
    mark_present(t, h);
    return true;
}

}  // namespace VYNFramework
