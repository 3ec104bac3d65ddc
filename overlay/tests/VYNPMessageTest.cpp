/*
 * Pins down the wire format of a message and the state it keeps around encode and decode. Golden
 * byte strings fix the header bits, the attribute order and the lengths, and most header tests
 * also decode bytes and compare the fields. Encode writes the body length and magic back into the
 * message, so several tests read them afterwards. The length of node ids is shared by the whole
 * process, which is why the test that changes it runs in a fixture that puts it back.
 */
#include <gtest/gtest.h>

#include "ResultCode.h"
#include "VynpTestSupport.h"

using namespace vynp_test;

namespace {

// Restores the process-wide node-id length after a test changes it.
class NodeIdLengthGuard : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so later tests still find the default length.
    void TearDown() override { set_node_id_length(kDefaultNodeIdLength); }
};

// n must not exceed the size of v, or the end iterator would lie outside it.
std::vector<uint8_t> first_bytes(const std::vector<uint8_t>& v, size_t n) {
    return std::vector<uint8_t>(v.begin(), v.begin() + long(n));
}

}  // namespace

TEST(VynpHeader, GoldenFirstBytes) {
    struct Case {
        const char* what;
        uint8_t msg_class;
        bool ack;
        uint16_t status;
        uint8_t method;
        // Only a prefix of the message, as long as the case needs; the rest is left to the decode
        // below.
        const char* expected;
    } cases[] = {
        {"Join request, id 1", CLASS_REQUEST, false, 0, METHOD_JOIN,
         "40 00 03 FF 59 6A BF 0D 00 00 00 01"},
        {"200 answer to Keep-alive", CLASS_RESPONSE, false, 200, METHOD_KEEP_ALIVE, "70 C8 05 FF"},
        {"its acknowledgement", CLASS_RESPONSE, true, 200, METHOD_KEEP_ALIVE, "78 C8 05 FF"},
        {"401 answer to PublishObject", CLASS_RESPONSE, false, 401, METHOD_PUBLISH_OBJECT,
         "71 91 09 FF"},
    };
    // In the first byte, 0x40 is version 1, 0x30 a response, 0x08 the acknowledgement and 0x01 the
    // ninth status bit. Status 401 is 0x191, so it gives 0x70 + 1 = 0x71 and then 0x91, while 200
    // fits in the second byte as 0xC8.
    for (const Case& c : cases) {
        VYNPMessage m = make_request(c.method, 1);
        m.msg_class = c.msg_class;
        m.ack = c.ack;
        m.status = c.status;
        // Responses carry this id, and decode expects to find both ids at their full length.
        m.responder_id_length = 20;
        const auto wire = encode(m);
        const auto expected = hex(c.expected);
        EXPECT_EQ(first_bytes(wire, expected.size()), expected) << c.what;

        VYNPMessage back;
        ASSERT_EQ(decode(back, wire), 0) << c.what;
        EXPECT_EQ(back.msg_class, c.msg_class) << c.what;
        EXPECT_EQ(back.ack, c.ack) << c.what;
        EXPECT_EQ(back.status, c.status) << c.what;
        EXPECT_EQ(back.method, c.method) << c.what;
    }
}

// A Join request with a peer info (id, name, one address, session) and an empty request payload,
// byte for byte.
TEST(VynpHeader, GoldenJoinRequest) {
    VYNPMessage m = make_request(METHOD_JOIN, 1);
    for (int i = 0; i < 20; ++i) m.originator_id[i] = uint8_t(i + 1);
    m.peer_info.present = true;
    set_bytes(m.peer_info.id, std::string(reinterpret_cast<const char*>(m.originator_id), 20));
    set_text(m.peer_info.name, "bob");
    add_address(m.peer_info.addresses, address("10.0.0.1", 5060, UDP, 0));
    set_bytes(m.peer_info.session, "s1");
    // Present with nothing stored: the payload is still written, as three zero numbers.
    m.attr36.present = true;

    // The peer info holds 24 + 7 + 19 + 6 = 56 bytes, counting a 4-byte header for each part. With
    // its own header that is 60, and the payload adds 16, which gives the body length 76, or 0x4C.
    // The name comes before the addresses although its type number is higher.
    const auto expected =
        hex("40 00 03 FF 59 6A BF 0D 00 00 00 01 00 00 00 4C"
            "0102030405060708090A0B0C0D0E0F1011121314"  // originator id
            "00 00 00 38"                               // peer info, 56 bytes
            "01 00 00 14 0102030405060708090A0B0C0D0E0F1011121314"
            "03 00 00 03 62 6F 62"                               // name "bob"
            "02 00 00 0F 01 04 00 00 00000000 10 13C4 0A000001"  // one UDP host address
            "28 00 00 02 73 31"                                  // session "s1"
            "24 00 00 0C 00000000 00000000 00000000");           // request payload, empty texts
    EXPECT_EQ(encode(m), expected);
    // Encode stores what it computed in the message itself.
    EXPECT_EQ(m.body_length, 0x4Cu);
    EXPECT_EQ(m.magic, kVynpMagic);
}

TEST(VynpHeader, RequestStatusIsNeitherWrittenNorRead) {
    VYNPMessage m = make_request(METHOD_KEEP_ALIVE);
    m.status = 401;
    const auto wire = encode(m);
    // Had the status been written, 401 would have turned these two bytes into 0x41 and 0x91.
    EXPECT_EQ(wire[0], 0x40);
    EXPECT_EQ(wire[1], 0x00);

    auto raw = wire;
    // These bits would read as 256 + 200 = 456 in a response; in a request they must be ignored.
    raw[0] |= 0x01;
    raw[1] = 0xC8;
    VYNPMessage back;
    ASSERT_EQ(decode(back, raw), 0);
    EXPECT_EQ(back.status, 0);
}

TEST(VynpHeader, FlagsAndForeignMagic) {
    // 0x76 is version 1 and class 3 with the two flag bits 0x04 and 0x02. The 40 bytes of 0x22
    // serve as both 20-byte ids.
    Bytes d = datagram(0x76, 0xC8, METHOD_KEEP_ALIVE, 9, Bytes().fill(40, 0x22), Bytes());
    auto raw = d.vec();
    raw[4] = 0x01;  // another magic
    VYNPMessage m;
    // Decode takes any magic and reports the one it read, leaving it to the caller to judge.
    ASSERT_EQ(decode(m, raw), 0);
    EXPECT_EQ(m.magic, 0x016ABF0Du);
    EXPECT_EQ(m.version, 1);
    EXPECT_EQ(m.msg_class, 3);
    EXPECT_TRUE(m.peer_flag);
    EXPECT_TRUE(m.spare_flag);
    EXPECT_FALSE(m.ack);
    EXPECT_EQ(m.hop, 255);
    EXPECT_EQ(m.transaction_id, 9u);
    EXPECT_EQ(m.responder_id_length, 20);

    // Encode puts its own magic on the wire and in the message, while the flags pass through
    // unchanged.
    const auto again = encode(m);
    EXPECT_EQ(first_bytes(again, 8), hex("76 C8 05 FF 59 6A BF 0D"));
    EXPECT_EQ(m.magic, kVynpMagic);
}

TEST(VynpHeader, EmptyMessagesEncodeToHeaderAndIds) {
    VYNPMessage request = make_request(METHOD_KEEP_ALIVE);
    request.body_length = 1234;  // replaced by the real body length
    // 16 header bytes and one 20-byte id; the response below adds a second id and reaches 56.
    EXPECT_EQ(encode(request).size(), 36u);
    EXPECT_EQ(request.body_length, 0u);

    VYNPMessage response = make_request(METHOD_KEEP_ALIVE);
    response.msg_class = CLASS_RESPONSE;
    response.responder_id_length = 20;
    const auto wire = encode(response);
    EXPECT_EQ(wire.size(), 56u);
    EXPECT_EQ(first_bytes(wire, 16), hex("70 00 05 FF 59 6A BF 0D 00 00 00 01 00 00 00 00"));
}

TEST(VynpHeader, BootstrapUsesFourByteIds) {
    VYNPMessage request = make_request(METHOD_BOOTSTRAP, 7);
    std::memset(request.originator_id, 0, 4);
    // Encode follows the stored id length, so the request shrinks to 16 + 4 = 20 bytes.
    request.originator_id_length = 4;
    EXPECT_EQ(encode(request).size(), 20u);
    // The key is the originator id in hex followed by the decimal transaction id: eight zeros,
    // then 7.
    EXPECT_EQ(request.get_key(), "000000007");

    Bytes ids = Bytes{0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4};
    // No length is given for the ids, so decode has to choose 4 bytes from the method.
    Bytes d = datagram(0x70, 200, METHOD_BOOTSTRAP, 7, ids, Bytes().attr(38, Bytes().u32(5)));
    VYNPMessage response;
    ASSERT_EQ(decode(response, d), 0);
    EXPECT_EQ(response.originator_id_length, 4);
    EXPECT_EQ(response.responder_id_length, 4);
    EXPECT_EQ(response.responder_id[3], 0xA4);
    EXPECT_EQ(response.attr38.value, 5u);
    EXPECT_EQ(response.get_key(), "000000007");
}

TEST(VynpHeader, BodyLengthMismatchKeepsHeaderAndIdsOnly) {
    const Bytes body = Bytes().attr(38, Bytes().u32(5));
    // The body has 8 bytes, so 9, 7 and 0 are declared: too many, too few and none.
    for (int64_t declared : {int64_t(body.size()) + 1, int64_t(body.size()) - 1, int64_t(0)}) {
        Bytes d = datagram(0x70, 200, METHOD_LOOKUP_OBJECT, 77,
                           Bytes().fill(20, 0x33).fill(20, 0x44), body, declared);
        VYNPMessage m;
        // Decode fails, yet header and ids remain filled in, which is enough to build the
        // transaction key. No attribute is read in any of the three cases.
        EXPECT_EQ(decode(m, d), -1) << declared;
        EXPECT_EQ(m.transaction_id, 77u);
        EXPECT_EQ(m.method, METHOD_LOOKUP_OBJECT);
        EXPECT_EQ(m.status, 200);
        EXPECT_EQ(m.originator_id_length, 20);
        EXPECT_EQ(m.originator_id[19], 0x33);
        EXPECT_EQ(m.responder_id[0], 0x44);
        EXPECT_TRUE(no_attributes(m)) << declared;
    }
}

TEST(VynpHeader, ShortDatagramsFail) {
    const Bytes whole = datagram(0x70, 200, METHOD_KEEP_ALIVE, 3, Bytes().fill(40, 1), Bytes());
    // 15 is one byte short of a header, so even the transaction id stays 0.
    for (int length : {0, 1, 15}) {
        VYNPMessage m;
        EXPECT_EQ(m.decode(whole.data(), length), -1) << length;
        EXPECT_EQ(m.transaction_id, 0u) << "nothing read from " << length << " bytes";
    }
    // A response needs 16 + 20 + 20 = 56 bytes. At 55 the first id is complete, but neither is
    // kept: the ids are taken together or not at all.
    for (int length : {16, 35, 55}) {  // header, but not both ids
        VYNPMessage m;
        EXPECT_EQ(m.decode(whole.data(), length), -1) << length;
        EXPECT_EQ(m.transaction_id, 3u);
        EXPECT_EQ(m.originator_id_length, 0);
        EXPECT_EQ(m.responder_id_length, 0);
    }
    VYNPMessage m;
    EXPECT_EQ(m.decode(nullptr, 100), -1);
}

TEST(VynpHeader, TransactionKey) {
    VYNPMessage m = make_request(METHOD_KEEP_ALIVE, 4294967295u);
    // The values run from f0 to ff and start again at f0 for the last four bytes.
    for (int i = 0; i < 20; ++i) m.originator_id[i] = uint8_t(0xF0 + i % 16);
    // The largest 32-bit id must print as unsigned; a signed conversion would give -1.
    EXPECT_EQ(m.get_key(),
              "f0f1f2f3f4f5f6f7f8f9fafbfcfdfefff0f1f2f3"
              "4294967295");
}

TEST_F(NodeIdLengthGuard, CodecUsesTheProcessWideIdLength) {
    EXPECT_EQ(node_id_length(), 20);
    // Lengths outside 1 to the maximum are refused and leave the current value in force.
    EXPECT_FALSE(set_node_id_length(0));
    EXPECT_FALSE(set_node_id_length(kMaxNodeIdLength + 1));
    EXPECT_EQ(node_id_length(), 20);
    // Everything below relies on the new length, so the test stops here if it was not accepted.
    ASSERT_TRUE(set_node_id_length(8));

    // Two ids of 8 bytes each; a codec still expecting 20 would take attribute bytes for ids.
    Bytes d = datagram(0x70, 200, METHOD_KEEP_ALIVE, 2, Bytes().fill(8, 0xAB).fill(8, 0xCD),
                       Bytes().attr(38, Bytes().u32(1)));
    VYNPMessage m;
    ASSERT_EQ(decode(m, d), 0);
    EXPECT_EQ(m.originator_id_length, 8);
    EXPECT_EQ(m.responder_id[7], 0xCD);
    EXPECT_EQ(m.get_key(), "abababababababab2");
    EXPECT_EQ(encode(m).size(), d.size());
}

TEST(VynpMessage, ResetClearsAttributesAndKeepsHeader) {
    Bytes body;
    // Fills the single attributes as well as the lists, so that reset has something of each kind
    // to clear.
    body.attr(0, Bytes().attr(3, Bytes().text("n")))
        .attr(0, Bytes())
        .attr(13, Bytes{1, 2})
        .attr(8, Bytes().u8(1).attr(0, Bytes()))
        .attr(38, Bytes().u32(9));
    // 0x7A sets the acknowledgement bit 0x08 and the spare bit 0x02, which reset treats
    // differently.
    Bytes d = datagram(0x7A, 200, METHOD_LOOKUP_OBJECT, 5, Bytes().fill(40, 7), body);
    VYNPMessage m;
    ASSERT_EQ(decode(m, d), 0);
    ASSERT_FALSE(no_attributes(m));
    // Changed from the decoded 1 so that the effect of reset on the version can be seen.
    m.version = 2;

    // Besides the attributes, reset restores the version and drops the acknowledgement. The class,
    // spare flag, status, method, ids and body length stay, so code that reuses a message must set
    // those itself.
    m.reset();
    EXPECT_TRUE(no_attributes(m));
    EXPECT_FALSE(m.peer_info.name.present);
    EXPECT_EQ(m.version, 1);
    EXPECT_FALSE(m.ack);
    EXPECT_EQ(m.msg_class, 3);
    EXPECT_TRUE(m.spare_flag);
    EXPECT_EQ(m.status, 200);
    EXPECT_EQ(m.method, METHOD_LOOKUP_OBJECT);
    EXPECT_EQ(m.transaction_id, 5u);
    EXPECT_EQ(m.body_length, body.size());
    EXPECT_EQ(m.originator_id_length, 20);
    EXPECT_EQ(m.responder_id[0], 7);
}

TEST(VynpMessage, ConstructedEmpty) {
    VYNPMessage m;
    EXPECT_TRUE(no_attributes(m));
    EXPECT_EQ(m.version, 1);
    EXPECT_EQ(m.msg_class, CLASS_REQUEST);
    EXPECT_EQ(m.hop, 255);
    // Both texts are terminated from the start and can be read as C strings before anything is
    // stored.
    EXPECT_STREQ(m.attr36.text1, "");
    EXPECT_STREQ(m.attr36.text2, "");
}

TEST(VynpMethods, NameTable) {
    EXPECT_STREQ(method_name(METHOD_ENROLL), "Enroll");
    EXPECT_STREQ(method_name(METHOD_KEEP_ALIVE), "Keep-alive");
    EXPECT_STREQ(method_name(16), "GetDiagnostics");
    EXPECT_STREQ(method_name(20), "SendCustomMessage");
    EXPECT_STREQ(method_name(METHOD_TRY_AUTHENTICATE), "TryAuthenticate");
    // A number outside the table gives an empty string and not a null pointer, so the result can
    // be printed directly.
    for (int bad : {-1, 24, 255}) EXPECT_STREQ(method_name(bad), "") << bad;
}
