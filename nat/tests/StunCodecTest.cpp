// Message-level rules of the codec: header layout, the quick check, bounded decoding, the order of
// MESSAGE-INTEGRITY and FINGERPRINT, and refusals.
#include <unistd.h>

#include <cstring>

#include "StunFixture.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/crc32.h"
#include "pj/string.h"

using Codec = StunFixture;

namespace {

// PRIORITY attributes of 8 bytes each, to fill a message.
std::string Filler(int count) {
    // One round adds 16 hex digits, an attribute header of type 0x0024 and length 4 plus a 4-byte
    // value. The value ends in 01 for the first sixteen and in 11 after that, so the digit count
    // stays the same and Filler(17) is 136 bytes.
    std::string body;
    for (int i = 0; i < count; ++i)
        body += "00240004000000" + std::string(i < 16 ? "0" : "1") + "1";
    return body;
}

}  // namespace

TEST_F(Codec, HeaderIsMagicTransactionTypeLength) {
    // NewMessage gives a fixed transaction id, so the whole packet can be compared as text: 4
    // bytes of magic, 12 of id, type 0001, then length 0008, which counts the one attribute and
    // not the 20-byte header.
    stun_message* msg = NewMessage(STUN_BINDING_REQUEST);
    stun_msg_add_uint_attr(pool_, msg, STUN_ATTR_PRIORITY, 7);
    EXPECT_EQ(Hex(Encode(msg)),
              "8348b449b7e7a701bc34d686fa87dfae00010008002400040000000"
              "7");
    EXPECT_STREQ(stun_get_method_name(0x0001), "Binding");
    EXPECT_STREQ(stun_get_method_name(0x0113), "Allocate");
    EXPECT_STREQ(stun_get_method_name(0x0014), "Send");
    EXPECT_STREQ(stun_get_method_name(0x0016), "Set Active Destination");
    EXPECT_STREQ(stun_get_method_name(0x0009), "???");
    // Here only the bits 0x0110 count: neither set is a request, 0x0010 an indication, 0x0100 a
    // response and both an error response.
    EXPECT_STREQ(stun_get_class_name(0x0001), "request");
    EXPECT_STREQ(stun_get_class_name(0x0015), "indication");
    EXPECT_STREQ(stun_get_class_name(0x0101), "response");
    EXPECT_STREQ(stun_get_class_name(0x0111), "err_response");
}

TEST_F(Codec, NewTransactionIdsCarryProcessIdAndCounter) {
    stun_message *a, *b;
    // A null id makes the codec generate one, whereas NewMessage passes its own fixed bytes.
    ASSERT_EQ(stun_msg_create(pool_, STUN_BINDING_REQUEST, STUN_MAGIC, nullptr, &a), PJ_SUCCESS);
    ASSERT_EQ(stun_msg_create(pool_, STUN_BINDING_REQUEST, STUN_MAGIC, nullptr, &b), PJ_SUCCESS);
    pj_uint32_t wa[3], wb[3];
    // The id is read back as three words in host byte order, without swapping, since it is opaque
    // to the peer. The middle word is left unchecked.
    std::memcpy(wa, a->hdr.tsx_id, 12);
    std::memcpy(wb, b->hdr.tsx_id, 12);
    EXPECT_EQ(wa[0], static_cast<pj_uint32_t>(getpid()));
    // The counter grows by one per created message, so two requests of one process get different
    // ids. This holds only if nothing else creates a message between the two calls.
    EXPECT_EQ(wb[2], wa[2] + 1);
}

TEST_F(Codec, CheckTakesOnlyTheDialectsHeader) {
    std::vector<pj_uint8_t> binding = Datagram(0x0001, "");
    EXPECT_EQ(stun_msg_check(binding.data(), binding.size(), STUN_IS_DATAGRAM), PJ_SUCCESS);
    // The same request laid out as RFC 5389 (type, length, cookie, id).
    std::vector<pj_uint8_t> rfc = FromHex("000100008348b449b7e7a701bc34d686fa87dfae");
    // Read in this dialect, bytes 16 to 19 of the RFC layout are the tail of the transaction id:
    // the type would be 0xfa87 and the length 0xdfae, neither of which fits a 20-byte packet.
    EXPECT_NE(stun_msg_check(rfc.data(), rfc.size(), STUN_IS_DATAGRAM), PJ_SUCCESS);

    // The fourth and fifth cases hold the same bytes, 8 of body with a length field of 4. Surplus
    // bytes pass on a stream, where they may belong to the next message, but with STUN_IS_DATAGRAM
    // the length must match exactly.
    struct Case {
        std::vector<pj_uint8_t> pdu;
        unsigned options;
        pj_status_t expected;
    } cases[] = {
        {FromHex("8348b449b7e7a701bc34d686fa87df"), 0, PJNATH_EINSTUNMSGLEN},  // 15 bytes
        {Datagram(0x0201, ""), 0, PJNATH_EINSTUNMSGTYPE},
        {Datagram(0x0001, "00250000", 8), 0, PJNATH_EINSTUNMSGLEN},  // length beyond datagram
        {Datagram(0x0001, "0025000000000000", 4), 0, PJ_SUCCESS},    // more bytes than length
        {Datagram(0x0001, "0025000000000000", 4), STUN_IS_DATAGRAM, PJNATH_EINSTUNMSGLEN},
        {Datagram(0x0001, "002500000000", 6), 0, PJNATH_EINSTUNMSGLEN},  // not a multiple of 4
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stun_msg_check(c.pdu.data(), c.pdu.size(), c.options), c.expected);
        stun_message* msg;
        if (c.expected != PJ_SUCCESS) {
            // With STUN_CHECK_PACKET the decoder has to report the status of the quick check
            // unchanged. The accepted case is left out because this line compares refusals.
            EXPECT_EQ(Decode(c.pdu, &msg, nullptr, c.options | STUN_CHECK_PACKET), c.expected);
        }
    }
}

TEST_F(Codec, CheckVerifiesFingerprintOfTheDialectOnly) {
    stun_message* msg = NewMessage(STUN_BINDING_RESPONSE);
    // The value 0 is a placeholder; encoding replaces it with the checksum computed below.
    stun_msg_add_uint_attr(pool_, msg, STUN_ATTR_FINGERPRINT, 0);
    std::vector<pj_uint8_t> pdu = Encode(msg);
    // The checksum covers what precedes the attribute, here just the 20 header bytes. Their length
    // field already counts the 8 bytes of FINGERPRINT, so it has to be written before the CRC is
    // taken.
    pj_uint32_t crc = pj_crc32_calc(pdu.data(), 20) ^ STUN_XOR_FINGERPRINT;
    // Offset 20 skips the header, and the 8 hex digits cut off by substr are the attribute's type
    // and length. What remains is the value, most significant byte first.
    EXPECT_EQ(Hex(pdu, 20).substr(8), Hex({pj_uint8_t(crc >> 24), pj_uint8_t(crc >> 16),
                                           pj_uint8_t(crc >> 8), pj_uint8_t(crc)}));
    EXPECT_EQ(stun_msg_check(pdu.data(), pdu.size(), STUN_IS_DATAGRAM), PJ_SUCCESS);
    // Flipping one bit of the stored checksum is enough for a mismatch, while the length and type
    // stay valid.
    pdu.back() ^= 1;
    EXPECT_EQ(stun_msg_check(pdu.data(), pdu.size(), STUN_IS_DATAGRAM), PJNATH_ESTUNFINGERPRINT);
    pdu[0] = 0x21;  // another magic: the fingerprint is not looked at
    // The checksum is still broken from the step above, so success here shows that the magic
    // decides whether it is compared at all.
    EXPECT_EQ(stun_msg_check(pdu.data(), pdu.size(), STUN_IS_DATAGRAM), PJ_SUCCESS);
    // The attribute sits where a FINGERPRINT is looked for, 8 bytes before the end, but announces
    // 5 bytes instead of 4. That is refused as a bad length before any checksum is compared, and
    // without the datagram option.
    std::vector<pj_uint8_t> wrong_len = Datagram(0x0101, "8028000500000000");
    EXPECT_EQ(stun_msg_check(wrong_len.data(), wrong_len.size(), 0), PJNATH_ESTUNINATTRLEN);
    // An empty body never holds a fingerprint, whatever the transaction id looks like.
    std::vector<pj_uint8_t> empty = Datagram(0x0001, "");
    // In a 20-byte packet, 8 bytes before the end is offset 12, inside the transaction id. Writing
    // 0x8028 there imitates a FINGERPRINT header, which must be ignored when the length field is
    // 0.
    empty[12] = 0x80;
    empty[13] = 0x28;
    EXPECT_EQ(stun_msg_check(empty.data(), empty.size(), STUN_IS_DATAGRAM), PJ_SUCCESS);
}

TEST_F(Codec, MaskedAndPlainAddresses) {
    // MAPPED, REQUESTED-IP and ALTERNATE-SERVER with the same value bytes.
    std::vector<pj_uint8_t> pdu = Datagram(0x0101,
                                           "000100080001"
                                           "3a568948b448"
                                           "002200080001"
                                           "3a568948b448"
                                           "802300080001"
                                           "3a568948b448");
    stun_message* msg;
    ASSERT_EQ(Decode(pdu, &msg), PJ_SUCCESS);
    char text[32];
    // The text buffer is shared by the calls, so the lambda returns a copy. The cast holds because
    // the three attributes of this packet decode to address attributes.
    auto addr = [&](unsigned i) {
        auto* a = reinterpret_cast<stun_sockaddr_attr*>(msg->attr[i]);
        return std::string(pj_sockaddr_print(&a->sockaddr, text, sizeof text));
    };
    // MAPPED is unmasked with the magic of the header: 0x8948b448 ^ 0x8348b449 = 0x0a000001, which
    // is 10.0.0.1. The port is masked as well, 0x3a56 on the wire for 5060.
    EXPECT_EQ(addr(0), "10.0.0.1:5060");
    // The other two types take the same bytes literally: 0x89, 0x48, 0xb4, 0x48 give the address,
    // and 0x3a56 is 14934.
    EXPECT_EQ(addr(1), "137.72.180.72:14934");
    EXPECT_EQ(addr(2), "137.72.180.72:14934");
    // Encoded again: MAPPED stays masked, the plain ones stay plain.
    EXPECT_EQ(Hex(Encode(msg)), Hex(pdu));
    // An address attribute created unmarked goes out plain.
    stun_message* plain = NewMessage(STUN_BINDING_RESPONSE);
    pj_sockaddr_in a;
    pj_sockaddr_in_init2(&a, "10.0.0.1", 5060);
    // PJ_FALSE leaves the attribute unmarked, so masking on output follows the mark kept in the
    // attribute and not its type. Port 5060 appears as 13c4 and the address as 0a000001.
    stun_msg_add_sockaddr_attr(pool_, plain, STUN_ATTR_MAPPED_ADDR, PJ_FALSE, &a, sizeof a);
    EXPECT_EQ(Hex(Encode(plain), 20), "00010008000113c40a000001");
}

TEST_F(Codec, UnknownAttributes) {
    // Bit 0x8000 of the type separates the two groups: 0x8030 may be skipped, while 0x0030 must be
    // understood.
    stun_message *msg, *response = nullptr;
    // An optional one is skipped and not kept.
    ASSERT_EQ(Decode(Datagram(0x0001, "80300004aabbccdd00240004000000ff"), &msg, &response),
              PJ_SUCCESS);
    // The count covers kept attributes, so PRIORITY, second on the wire, is at index 0.
    ASSERT_EQ(msg->attr_count, 1u);
    EXPECT_EQ(msg->attr[0]->type, STUN_ATTR_PRIORITY);
    // A required one in a request yields 420 listing it.
    EXPECT_EQ(Decode(Datagram(0x0001, "00300004aabbccdd"), &msg, &response), 370420);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->hdr.type, STUN_BINDING_ERROR_RESPONSE);
    auto* err =
        reinterpret_cast<stun_errcode_attr*>(stun_msg_find_attr(response, STUN_ATTR_ERROR_CODE, 0));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->err_code, 420);
    auto* list = reinterpret_cast<stun_unknown_attr*>(
        stun_msg_find_attr(response, STUN_ATTR_UNKNOWN_ATTRIBUTES, 0));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->attr_count, 1u);
    EXPECT_EQ(list->attrs[0], 0x0030);
    // In an indication the same fails without a response.
    EXPECT_EQ(Decode(Datagram(0x0015, "00300004aabbccdd"), &msg, &response), 370420);
    EXPECT_EQ(response, nullptr);
}

TEST_F(Codec, SixteenAttributesDecodeSeventeenDoNot) {
    stun_message *msg, *response;
    // The message has room for 16 attributes. The seventeenth fails the whole decode instead of
    // being dropped, and the request is answered with 400.
    ASSERT_EQ(Decode(Datagram(0x0001, Filler(16)), &msg, &response), PJ_SUCCESS);
    EXPECT_EQ(msg->attr_count, 16u);
    EXPECT_EQ(Decode(Datagram(0x0001, Filler(17)), &msg, &response), PJNATH_ESTUNTOOMANYATTR);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(reinterpret_cast<stun_errcode_attr*>(response->attr[0])->err_code, 400);
    stun_message* full = NewMessage(STUN_BINDING_REQUEST);
    // Building a message meets the same limit, but reports it with the general PJ_ETOOMANY instead
    // of the STUN status.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(stun_msg_add_empty_attr(pool_, full, 0x25), PJ_SUCCESS);
    EXPECT_EQ(stun_msg_add_empty_attr(pool_, full, 0x25), PJ_ETOOMANY);
}

TEST_F(Codec, BoundedDecodingRefusesWhatDoesNotFit) {
    // The decoder runs without STUN_CHECK_PACKET here, so its own bounds are tested and not those
    // of the quick check. In the first case the attribute announces 12 bytes while 8 follow. In
    // the list of unknown types, 0x0022 is 34 bytes, or 17 types of 2 bytes. A second FINGERPRINT
    // also stands after the first, yet counts as a duplicate, so that test comes before the one
    // for position.
    struct Case {
        const char* what;
        std::vector<pj_uint8_t> pdu;
        pj_status_t status;
        const char* reason;  // of the 400 response, or null
    } cases[] = {
        {"attribute beyond the body", Datagram(0x0001, "0001000c0001000000000000"),
         PJNATH_ESTUNINATTRLEN, "Attribute MAPPED has invalid length"},
        {"address of 4 bytes", Datagram(0x0001, "0001000400010000"), PJNATH_ESTUNINATTRLEN,
         "Invalid STUN attribute length (PJNATH_ESTUNINATTRLEN) in MAPPED"},
        {"IPv6 address", Datagram(0x0001, "000100080002000000000000"), PJNATH_ESTUNIPV6NOTSUPP,
         "STUN IPv6 attribute not supported (PJNATH_ESTUNIPV6NOTSUPP) in MAPPED"},
        {"uint of 8 bytes", Datagram(0x0001, "002400080000000000000000"), PJNATH_ESTUNINATTRLEN,
         nullptr},
        {"empty with a value", Datagram(0x0001, "0025000400000000"), PJNATH_ESTUNINATTRLEN,
         nullptr},
        {"integrity of 16 bytes", Datagram(0x0001, "00080010" + std::string(32, '0')),
         PJNATH_ESTUNINATTRLEN, nullptr},
        {"error code of 2 bytes", Datagram(0x0001, "0009000200000000"), PJNATH_ESTUNINATTRLEN,
         nullptr},
        {"17 unknown types", Datagram(0x0001, "000a0022" + std::string(68, '1') + "0000"),
         PJ_ETOOMANY, nullptr},
        {"two MESSAGE-INTEGRITY",
         Datagram(0x0001,
                  ("00080014" + std::string(40, '0')) + ("00080014" + std::string(40, '0'))),
         PJNATH_ESTUNDUPATTR, nullptr},
        {"two FINGERPRINT",
         Datagram(0x0001,
                  "8028000400000000"
                  "8028000400000000"),
         PJNATH_ESTUNDUPATTR, nullptr},
        {"attribute after FINGERPRINT",
         Datagram(0x0001,
                  "8028000400000000"
                  "00250000"),
         PJNATH_ESTUNFINGERPOS, nullptr},
        {"integrity after FINGERPRINT",
         Datagram(0x0001,
                  "80280004000000000008001"
                  "4" +
                      std::string(40, '0')),
         PJNATH_ESTUNFINGERPOS, nullptr},
        {"header length beyond the datagram", Datagram(0x0001, "00250000", 40),
         PJNATH_EINSTUNMSGLEN, nullptr},
        {"three trailing bytes", Datagram(0x0001, "002400040000000100000000", 11),
         PJNATH_EINSTUNMSGLEN, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stun_message *msg = nullptr, *response = nullptr;
        EXPECT_EQ(Decode(c.pdu, &msg, &response), c.status);
        // A refusal must not hand out a half-parsed message, even when earlier attributes were
        // good.
        EXPECT_EQ(msg, nullptr);
        // A null reason means that the text is not compared; it does not claim that there was no
        // response.
        if (c.reason == nullptr) continue;
        ASSERT_NE(response, nullptr);
        auto* err = reinterpret_cast<stun_errcode_attr*>(response->attr[0]);
        EXPECT_EQ(err->err_code, 400);
        // The reason is compared by pointer and length, since a pj_str_t need not end in a zero
        // byte. An attribute that overruns the body has its own wording, while the others combine
        // the status text with the attribute's name.
        EXPECT_EQ(std::string(err->reason.ptr, err->reason.slen), c.reason);
    }
    // Attributes after MESSAGE-INTEGRITY are allowed.
    stun_message* msg;
    // The integrity value is all zeros and decoding still succeeds: the decoder parses
    // MESSAGE-INTEGRITY but does not verify it, as it has no key to do so.
    EXPECT_EQ(Decode(Datagram(0x0001, "00080014" + std::string(40, '0') + "00250000"), &msg),
              PJ_SUCCESS);
    // Truncated copies of a good message never decode.
    std::vector<pj_uint8_t> good = Datagram(0x0001,
                                            "0006000361626300"
                                            "00240004000000ff");
    // The full packet is 36 bytes and its header announces 16 of body. A cut at 28 ends neatly
    // after the first attribute, with its padding, and must still fail because the length field no
    // longer fits the input.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<pj_uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_NE(Decode(cut, &msg), PJ_SUCCESS) << n;
    }
}

TEST_F(Codec, EncodeOrderOfIntegrityAndFingerprint) {
    stun_message* msg = NewMessage(STUN_BINDING_REQUEST);
    pj_str_t user = pj_cstr("user"), key = pj_cstr("secret");
    // USERNAME is added after MESSAGE-INTEGRITY on purpose. The encoder leaves it out of the
    // packet and still writes the FINGERPRINT, so an attribute that has to be sent must be added
    // before the integrity.
    stun_msg_add_msgint_attr(pool_, msg);
    stun_msg_add_string_attr(pool_, msg, STUN_ATTR_USERNAME, &user);
    stun_msg_add_uint_attr(pool_, msg, STUN_ATTR_FINGERPRINT, 0);
    std::vector<pj_uint8_t> pdu = Encode(msg, &key);
    // Header 20, integrity 4 + 20 and fingerprint 4 + 4 make 52 bytes, with no room for a
    // USERNAME.
    ASSERT_EQ(pdu.size(), 20u + 24 + 8);
    // Two hex digits stand for one byte, so digit 36 is byte 18, the length field. 0x0020 is 32,
    // that is 24 + 8.
    EXPECT_EQ(Hex(pdu).substr(36, 4), "0020");  // length: integrity and fingerprint only
    EXPECT_EQ(Hex(pdu).substr(40, 8), "00080014");
    // Digit 88 is byte 44, directly behind the 20 bytes of header and the 24 of integrity.
    EXPECT_EQ(Hex(pdu).substr(88, 8), "80280004");
    EXPECT_EQ(stun_msg_check(pdu.data(), pdu.size(), STUN_IS_DATAGRAM), PJ_SUCCESS);

    // Adding the attributes succeeds or is not checked; the refusal has to come from encoding. A
    // second MESSAGE-INTEGRITY is a position error here, whereas decoding calls it a duplicate.
    struct Case {
        const char* what;
        std::vector<unsigned> types;
        pj_status_t status;
    } cases[] = {
        {"attribute after FINGERPRINT", {0x8028, 0x0025}, PJNATH_ESTUNFINGERPOS},
        {"second MESSAGE-INTEGRITY", {0x0008, 0x0008}, PJNATH_ESTUNMSGINTPOS},
        {"unknown type", {0x0030}, PJ_EBUG},
    };
    for (const Case& c : cases) {
        stun_message* bad = NewMessage(STUN_BINDING_REQUEST);
        for (unsigned t : c.types) {
            if (t == 0x0008)
                stun_msg_add_msgint_attr(pool_, bad);
            else
                stun_msg_add_empty_attr(pool_, bad, static_cast<int>(t));
        }
        pj_uint8_t buf[200];
        pj_size_t len;
        EXPECT_EQ(stun_msg_encode(bad, buf, sizeof buf, 0, &key, &len), c.status) << c.what;
    }
}

TEST_F(Codec, EncodeRefusals) {
    stun_message* msg = NewMessage(STUN_BINDING_REQUEST);
    pj_uint8_t buf[64];
    pj_size_t len;
    // One byte less than the 20-byte header.
    EXPECT_EQ(stun_msg_encode(msg, buf, 19, 0, nullptr, &len), PJ_ETOOSMALL);
    // No encoding options are accepted, so a nonzero value is refused even though the message and
    // buffer are good.
    EXPECT_EQ(stun_msg_encode(msg, buf, sizeof buf, 1, nullptr, &len), PJ_EINVAL);
    pj_str_t long_text = pj_cstr("a text that is longer than the rest of the buffer");
    stun_msg_add_string_attr(pool_, msg, STUN_ATTR_SERVER, &long_text);
    // The header and the attribute header leave 64 - 24 = 40 bytes for a text of 49.
    EXPECT_EQ(stun_msg_encode(msg, buf, sizeof buf, 0, nullptr, &len), PJ_ETOOSMALL);

    stun_message* v6 = NewMessage(STUN_BINDING_RESPONSE);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    // An IPv6 address can be added to a message; it is the encoder that refuses it below. Code
    // that adds one therefore learns of the problem only when sending.
    ASSERT_EQ(stun_msg_add_sockaddr_attr(pool_, v6, STUN_ATTR_MAPPED_ADDR, PJ_TRUE, &a6, sizeof a6),
              PJ_SUCCESS);
    EXPECT_EQ(stun_msg_encode(v6, buf, sizeof buf, 0, nullptr, &len), PJ_EINVAL);
    // The address length is checked against the family: 20 is not the size of a sockaddr_in6.
    EXPECT_EQ(stun_msg_add_sockaddr_attr(pool_, v6, STUN_ATTR_MAPPED_ADDR, PJ_TRUE, &a6, 20),
              PJ_EINVAL);

    stun_message* signed_msg = NewMessage(STUN_BINDING_REQUEST);
    stun_msg_add_msgint_attr(pool_, signed_msg);
    EXPECT_EQ(stun_msg_encode(signed_msg, buf, sizeof buf, 0, nullptr, &len), PJ_EINVALIDOP);
    pj_str_t missing{nullptr, 0};
    // An empty key counts as no key, so a message with MESSAGE-INTEGRITY cannot go out signed with
    // nothing.
    EXPECT_EQ(stun_msg_encode(signed_msg, buf, sizeof buf, 0, &missing, &len), PJ_EINVALIDOP);
    // The text merely serves as a key here. Header and integrity need 20 + 24 = 44 bytes, and the
    // buffer is given as 40.
    EXPECT_EQ(stun_msg_encode(signed_msg, buf, 40, 0, &long_text, &len), PJ_ETOOSMALL);

    const pj_uint16_t types[16] = {};
    // One UNKNOWN-ATTRIBUTES attribute takes at most 15 types when built this way; 16 is already
    // refused.
    EXPECT_EQ(stun_msg_add_unknown_attr(pool_, msg, 16, types), PJ_EINVAL);
    EXPECT_EQ(stun_msg_add_unknown_attr(pool_, msg, 15, types), PJ_SUCCESS);
}

TEST_F(Codec, ResponsesAndErrorCodes) {
    // An unusual magic shows that a response repeats that of its request and does not fall back to
    // STUN_MAGIC. The peer matches on magic and id.
    stun_message* request = NewMessage(STUN_ALLOCATE_REQUEST, 0x12345678);
    stun_message* response;
    ASSERT_EQ(stun_msg_create_response(pool_, request, 0, nullptr, &response), PJ_SUCCESS);
    EXPECT_EQ(response->hdr.type, STUN_ALLOCATE_RESPONSE);
    EXPECT_EQ(response->hdr.magic, 0x12345678u);
    EXPECT_EQ(std::memcmp(response->hdr.tsx_id, request->hdr.tsx_id, 12), 0);
    EXPECT_EQ(response->attr_count, 0u);

    // A null reason selects the standard text for the code, a given one replaces it, and a code
    // without a standard text gets a generated one.
    struct Case {
        unsigned code;
        const char* reason;
        const char* expected;
    } cases[] = {{487, nullptr, "Role Conflict"},
                 {401, "Go away", "Go away"},
                 {499, nullptr, "Unknown error 499"}};
    for (const Case& c : cases) {
        pj_str_t reason = pj_cstr(c.reason);
        ASSERT_EQ(stun_msg_create_response(pool_, request, c.code, c.reason ? &reason : nullptr,
                                           &response),
                  PJ_SUCCESS);
        EXPECT_EQ(response->hdr.type, STUN_ALLOCATE_ERROR_RESPONSE);
        // The error code is the first attribute of a fresh error response, so index 0 needs no
        // search.
        auto* err = reinterpret_cast<stun_errcode_attr*>(response->attr[0]);
        EXPECT_EQ(std::string(err->reason.ptr, err->reason.slen), c.expected);
    }
    // The last response made in the loop is the one for 499. Its reason has 17 characters, so the
    // length is 4 + 17 = 21 = 0x15, without padding.
    EXPECT_EQ(Hex(Encode(response), 20).substr(0, 16), "0009001500000463");  // class 4, number 99
    EXPECT_EQ(
        stun_msg_create_response(pool_, NewMessage(STUN_SEND_INDICATION), 0, nullptr, &response),
        PJNATH_EINSTUNMSGTYPE);
}

TEST_F(Codec, CopyDataIsBoundedByTheBuffer) {
    stun_message* msg = NewMessage(STUN_DATA_INDICATION);
    pj_uint8_t out[8];
    pj_size_t len = 0;
    // The message has no DATA attribute yet, so there is nothing to copy, and the buffer size
    // plays no part.
    EXPECT_EQ(stun_msg_copy_data(msg, out, sizeof out, 0, nullptr, &len), PJNATH_ESTUNMSGINTPOS);
    const pj_uint8_t payload[] = "INVITE sip:1";
    // The length 12 leaves out the array's terminating zero byte, which would otherwise be sent as
    // data.
    stun_msg_add_binary_attr(pool_, msg, STUN_ATTR_DATA, payload, 12);
    // 12 bytes do not fit in 8, and the copy fails as a whole instead of delivering a truncated
    // payload.
    EXPECT_EQ(stun_msg_copy_data(msg, out, sizeof out, 0, nullptr, &len), PJ_ETOOSMALL);
    pj_uint8_t big[16];
    ASSERT_EQ(stun_msg_copy_data(msg, big, sizeof big, 0, nullptr, &len), PJ_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(big), len), "INVITE sip:1");
}

TEST_F(Codec, OverLongInputIsRefusedAsADatagramAndNeverReadBeyondItsLength) {
    std::vector<pj_uint8_t> pdu = Datagram(0x0001, "00240004000000ff");
    // The length field has 16 bits, so a packet can announce at most 65535 + 20 = 65555 bytes.
    pdu.resize(70000, 0xAB);  // far more than any length field can announce
    EXPECT_EQ(stun_msg_check(pdu.data(), pdu.size(), STUN_IS_DATAGRAM), PJNATH_EINSTUNMSGLEN);
    stun_message* msg;
    pj_size_t parsed = 0;
    // Without the datagram option the surplus is tolerated. The parsed count tells a stream reader
    // where the next message would begin.
    ASSERT_EQ(stun_msg_decode(pool_, pdu.data(), pdu.size(), 0, &msg, &parsed, nullptr),
              PJ_SUCCESS);
    EXPECT_EQ(parsed, 28u);  // the header's length, not the input's
    EXPECT_EQ(msg->attr_count, 1u);
    // An attribute that claims the largest length ends at the body's end, not past it.
    std::vector<pj_uint8_t> claim = Datagram(0x0001, "0013fffc00000000");
    EXPECT_EQ(Decode(claim, &msg), PJNATH_ESTUNINATTRLEN);
}
