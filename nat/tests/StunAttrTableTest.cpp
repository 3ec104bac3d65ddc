// Encode and decode of every attribute of the dialect, byte for byte.
#include <arpa/inet.h>

#include <cstring>

#include "StunFixture.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/sock.h"
#include "pj/string.h"

namespace {

// Selects the sample value and expected bytes in AddSample and the struct that ExpectSample casts
// to. Address and PlainAddress share one layout and differ only in masking. A new kind needs a
// case in both switches: without one, AddSample returns an empty string and ExpectSample checks
// nothing beyond the type.
enum class Kind { Address, PlainAddress, Uint, Uint64, String, Empty, ErrCode, Unknown, Bytes };

// One attribute of the dialect. The name must equal what stun_get_attr_name returns, and it also
// labels failures in the trace.
struct Row {
    unsigned type;
    const char* name;
    Kind kind;
};

// 10.0.0.1:5060 masked: port 0x13c4 ^ 0x2992, address 0x0a000001 ^ 0x8348b449.
constexpr const char* kMaskedAddress = "00013a568948b448";
// The same address unmasked: a zero byte, family 1 for IPv4, port 5060 as 0x13c4, then the four
// address bytes.
constexpr const char* kPlainAddress = "000113c40a000001";

// MESSAGE-INTEGRITY (0x0008) and FINGERPRINT (0x8028) are left out, since their values are
// computed over the message and cannot be fixed samples. Masking is the rule for addresses in this
// dialect, even for MAPPED; only 0x0022 and 0x8023 go out plain. The ErrCode and Unknown kinds fit
// just their one row each, because their add functions take no type.
const Row kRows[] = {
    {0x0001, "MAPPED", Kind::Address},
    {0x0002, "RESPONSE", Kind::Address},
    {0x0003, "CHANGE-REQUEST", Kind::Uint},
    {0x0004, "SOURCE", Kind::Address},
    {0x0005, "CHANGED-ADDRESS", Kind::Address},
    {0x0006, "USERNAME", Kind::String},
    {0x0007, "PASSWORD", Kind::String},
    {0x0009, "ERROR", Kind::ErrCode},
    {0x000A, "UNKNOWN", Kind::Unknown},
    {0x000B, "REFLECTED-FROM", Kind::Address},
    {0x000D, "LIFETIME", Kind::Uint},
    {0x000F, "MAGIC", Kind::Uint},
    {0x0010, "BANDWIDTH", Kind::Uint},
    {0x0012, "REMOTE", Kind::Address},
    {0x0013, "DATA", Kind::Bytes},
    {0x0014, "REALM", Kind::String},
    {0x0015, "NONCE", Kind::String},
    {0x0016, "RELAY", Kind::Address},
    {0x0017, "REQUESTED-ADDRESS-TYPE", Kind::Uint},
    {0x0018, "REQUESTED-PORT-PROPS", Kind::Uint},
    {0x0019, "REQUESTED-TRANSPORT", Kind::Uint},
    {0x0020, "XOR-MAPPED", Kind::Address},
    {0x0021, "TIMER-VAL", Kind::Uint},
    {0x0022, "REQUESTED-IP", Kind::PlainAddress},
    {0x0023, "XOR-REFLECTED-FROM", Kind::Address},
    {0x0024, "PRIORITY", Kind::Uint},
    {0x0025, "USECAND", Kind::Empty},
    {0x0026, "XOR-INTERNAL-ADDRESS", Kind::Address},
    {0x0027, "USERID", Kind::String},
    {0x8022, "SERVER", Kind::String},
    {0x8023, "ALTERNATE-SERVER", Kind::PlainAddress},
    {0x8024, "REFRESH-INTERVAL", Kind::Uint},
    {0x8029, "ICE-CONTROLLED", Kind::Uint64},
    {0x802A, "ICE-CONTROLLING", Kind::Uint64},
    {0x802B, "ICE_NOMINATE_RESULT", Kind::Uint},
};

// Four hex digits with leading zeros, as the type stands on the wire: 1 gives "0001". The buffer
// holds exactly these and the final zero, which is enough for a 16-bit type.
std::string TypeHex(unsigned type) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", type);
    return text;
}

class StunAttrTable : public StunFixture {
protected:
    // Adds the row's sample value; returns the expected wire bytes of the attribute.
    std::string AddSample(stun_message* msg, const Row& row) {
        const std::string t = TypeHex(row.type);
        switch (row.kind) {
            case Kind::Address:
            case Kind::PlainAddress: {
                pj_sockaddr_in addr;
                pj_sockaddr_in_init2(&addr, "10.0.0.1", 5060);
                bool masked = row.kind == Kind::Address;
                EXPECT_EQ(
                    stun_msg_add_sockaddr_attr(pool_, msg, row.type, masked, &addr, sizeof addr),
                    PJ_SUCCESS);
                // The length 0008 covers the zero byte, family, port and address. Masking changes
                // the bytes but not the size.
                return t + "0008" + (masked ? kMaskedAddress : kPlainAddress);
            }
            case Kind::Uint:
                EXPECT_EQ(stun_msg_add_uint_attr(pool_, msg, row.type, 0x01020304), PJ_SUCCESS);
                return t + "000401020304";
            case Kind::Uint64: {
                // The low word comes first in the initializer, while the wire carries the high
                // word first, hence 01020304 before 05060708.
                pj_timestamp v{0x05060708, 0x01020304};
                EXPECT_EQ(stun_msg_add_uint64_attr(pool_, msg, row.type, &v), PJ_SUCCESS);
                return t + "00080102030405060708";
            }
            case Kind::String: {
                pj_str_t v = pj_cstr("abcde");
                EXPECT_EQ(stun_msg_add_string_attr(pool_, msg, row.type, &v), PJ_SUCCESS);
                // The length field says 5, the unpadded size, although three zero bytes follow to
                // reach a multiple of four.
                return t + "00056162636465000000";
            }
            case Kind::Empty:
                EXPECT_EQ(stun_msg_add_empty_attr(pool_, msg, row.type), PJ_SUCCESS);
                return t + "0000";
            case Kind::ErrCode: {
                pj_str_t reason = pj_cstr("Role Conflict");
                EXPECT_EQ(stun_msg_add_errcode_attr(pool_, msg, 487, &reason), PJ_SUCCESS);
                // The code is split into class and number: 487 becomes 4 and 87, written as 04 57.
                // The length is 4 bytes for the code plus 13 for the reason, 17 or 0x11, and three
                // padding bytes round that up to 20.
                return t + "0011" + "00000457" + "526f6c6520436f6e666c696374" + "000000";
            }
            case Kind::Unknown: {
                const pj_uint16_t types[] = {0x0030, 0x8030, 0x0031};
                EXPECT_EQ(stun_msg_add_unknown_attr(pool_, msg, 3, types), PJ_SUCCESS);
                // Three 16-bit types make a length of 6; two zero bytes fill up the last word and
                // are not counted.
                return t + "0006003080300031" + "0000";
            }
            case Kind::Bytes: {
                const pj_uint8_t data[] = {0xde, 0xad, 0xbe};
                EXPECT_EQ(stun_msg_add_binary_attr(pool_, msg, row.type, data, 3), PJ_SUCCESS);
                // Three value bytes and one byte of padding, with the length still 3.
                return t + "0003deadbe00";
            }
        }
        return "";
    }

    // Checks a decoded attribute against the value AddSample put in. The row's kind alone decides
    // the cast from the common header, so it has to match the struct the decoder builds for that
    // type. A failed ASSERT leaves only this function, and the calling test goes on.
    void ExpectSample(const stun_attr_hdr* attr, const Row& row) {
        ASSERT_NE(attr, nullptr);
        EXPECT_EQ(attr->type, row.type);
        switch (row.kind) {
            case Kind::Address:
            case Kind::PlainAddress: {
                auto* a = reinterpret_cast<const stun_sockaddr_attr*>(attr);
                EXPECT_EQ(a->xor_encoded != 0, row.kind == Kind::Address);
                EXPECT_EQ(std::string(pj_inet_ntoa(a->sockaddr.ipv4.sin_addr)), "10.0.0.1");
                // The port is compared in host order, which pj_sockaddr_get_port returns.
                EXPECT_EQ(pj_sockaddr_get_port(&a->sockaddr), 5060);
                break;
            }
            case Kind::Uint:
                EXPECT_EQ(reinterpret_cast<const stun_uint_attr*>(attr)->value, 0x01020304u);
                break;
            case Kind::Uint64: {
                auto* a = reinterpret_cast<const stun_uint64_attr*>(attr);
                EXPECT_EQ(a->value.hi, 0x01020304u);
                EXPECT_EQ(a->value.lo, 0x05060708u);
                break;
            }
            case Kind::String: {
                auto* a = reinterpret_cast<const stun_string_attr*>(attr);
                // The string is built from pointer and length, so the check does not depend on a
                // terminating zero.
                EXPECT_EQ(std::string(a->value.ptr, a->value.slen), "abcde");
                // The decoder keeps the unpadded length, which encoding the message again needs to
                // produce the same bytes.
                EXPECT_EQ(a->hdr.length, 5);
                break;
            }
            case Kind::Empty:
                EXPECT_EQ(attr->length, 0);
                break;
            case Kind::ErrCode: {
                auto* a = reinterpret_cast<const stun_errcode_attr*>(attr);
                EXPECT_EQ(a->err_code, 487);
                EXPECT_EQ(std::string(a->reason.ptr, a->reason.slen), "Role Conflict");
                break;
            }
            case Kind::Unknown: {
                auto* a = reinterpret_cast<const stun_unknown_attr*>(attr);
                ASSERT_EQ(a->attr_count, 3u);
                // The middle entry has its high bit set, so it shows both that the order is kept
                // and that the value stays unsigned.
                EXPECT_EQ(a->attrs[1], 0x8030);
                break;
            }
            case Kind::Bytes: {
                auto* a = reinterpret_cast<const stun_binary_attr*>(attr);
                ASSERT_EQ(a->length, 3u);
                EXPECT_EQ(a->data[2], 0xbe);
                EXPECT_EQ(a->data[3], 0);  // terminating zero after the value
                break;
            }
        }
    }
};

}  // namespace

TEST_F(StunAttrTable, EveryAttributeEncodesAndDecodesByteForByte) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(stun_get_attr_name(row.type), row.name);
        stun_message* msg = NewMessage(STUN_BINDING_REQUEST);
        const std::string expected = AddSample(msg, row);
        // A dirty buffer shows that padding is written, never left over.
        std::vector<pj_uint8_t> out(200, 0xEE);
        pj_size_t len = 0;
        ASSERT_EQ(stun_msg_encode(msg, out.data(), out.size(), 0, nullptr, &len), PJ_SUCCESS);
        // Drops the unwritten rest of the buffer, so that the comparison and the decoder see just
        // the packet.
        out.resize(len);
        // Skips the 20 header bytes, which hold an id that is not part of the sample. The header's
        // length counts only what follows them: a String row takes 4 + 8 = 12 bytes, so len is 32
        // and the length 12.
        EXPECT_EQ(Hex(out, 20), expected);
        EXPECT_EQ(msg->hdr.length, len - 20);

        stun_message* decoded = nullptr;
        ASSERT_EQ(Decode(out, &decoded, nullptr, STUN_CHECK_PACKET | STUN_IS_DATAGRAM), PJ_SUCCESS);
        // Must stop the test on failure, because the next line reads the first attribute.
        ASSERT_EQ(decoded->attr_count, 1u);
        ExpectSample(decoded->attr[0], row);
        // Decoded and encoded again, the attribute comes out the same.
        EXPECT_EQ(Hex(Encode(decoded), 20), expected);
    }
}

TEST_F(StunAttrTable, UnknownTypesAndGapsHaveNoName) {
    // The values lie in the gaps and just past the ends of the known ranges, such as 0x000C
    // between 0x000B and 0x000D, or 0x802C right after 0x802B, where a lookup by index would slip
    // first.
    for (unsigned type : {0x0000u, 0x000Cu, 0x000Eu, 0x0011u, 0x001Au, 0x001Fu, 0x0028u, 0x8021u,
                          0x8025u, 0x8027u, 0x802Cu, 0xFFFFu}) {
        EXPECT_STREQ(stun_get_attr_name(type), "???") << type;
    }
    // These two are known by name although kRows has no sample for them.
    EXPECT_STREQ(stun_get_attr_name(0x0008), "MESSAGE-INTEGRITY");
    EXPECT_STREQ(stun_get_attr_name(0x8028), "FINGERPRINT");
}

TEST_F(StunAttrTable, StringPaddingUsesThePaddingCharacter) {
    // The padding character is a process-wide setting, and the call returns the previous one, here
    // the default zero.
    EXPECT_EQ(stun_set_padding_char('x'), 0);
    stun_message* msg = NewMessage(STUN_BINDING_REQUEST);
    pj_str_t v = pj_cstr("abcde");
    stun_msg_add_string_attr(pool_, msg, STUN_ATTR_USERID, &v);
    const pj_uint8_t data[] = {1};
    stun_msg_add_binary_attr(pool_, msg, STUN_ATTR_DATA, data, 1);
    // Only the string is filled with 'x' (0x78). The binary attribute keeps its zero padding
    // whatever the setting.
    EXPECT_EQ(Hex(Encode(msg), 20),
              "002700056162636465787878"
              "0013000101000000");
    // Puts the default back; the byte comparisons in other tests expect zero padding.
    EXPECT_EQ(stun_set_padding_char(0), 'x');
}
