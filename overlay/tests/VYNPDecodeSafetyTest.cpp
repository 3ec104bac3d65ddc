/*
 * Checks that decode and encode refuse bad input instead of reading or writing out of bounds. The
 * decode tests build bodies by hand, or cut an encoded message short byte by byte, and look at
 * both the return value and what is left in the message. The encode tests start from an ordinary
 * message, then shrink the buffer, corrupt a stored length or grow a value, and expect -1. The
 * small helpers at the top let a case declare a length or count that differs from the bytes it
 * carries.
 */
#include <gtest/gtest.h>

#include <functional>

#include "VynpTestSupport.h"

using namespace vynp_test;

namespace {

// One case: the label printed when it fails, and the body bytes that follow a valid attribute.
struct Malformed {
    const char* what;
    Bytes body;
};

// A sub-attribute header and value.
Bytes sub(uint8_t type, const Bytes& value, int length = -1) {
    // Passing a length declares it in place of the real size, so sub(3, "abc", 4) claims four
    // bytes over three.
    return Bytes().attr(type, value, length);
}

// One 14-byte address entry: 7 bytes of leading fields, 1 byte, a 2-byte port and 4 address bytes.
// With the top bit of the first byte set, as in 0x84, a second address must follow, so such an
// entry on its own is cut.
Bytes entry(uint8_t first = 0x04) {
    return Bytes().u8(first).u8(0).u8(0).u32(0).u8(0x10).u16(80).add(Bytes{1, 2, 3, 4});
}

// The count byte and the number of entries are independent: addresses(2, 1) announces two and
// carries one.
Bytes addresses(uint8_t count, int entries) {
    Bytes list = Bytes().u8(count);
    for (int i = 0; i < entries; ++i) list.add(entry());
    return list;
}

}  // namespace

// Every read is bounded by the datagram and by the enclosing value; a malformed body fails
// decode and leaves no attribute present, whatever was read before it.
TEST(VynpDecodeSafety, MalformedBodiesFailCleanly) {
    const Bytes good = Bytes().attr(38, Bytes().u32(1));  // read first, then dropped
    // Some cases are well bounded and must fail on a limit alone: 17 addresses are really there,
    // and the 100-byte second text fills its value exactly. For type 36 the two lengths plus 12
    // bytes of fixed fields must equal the value size. The wrapping case guards that sum:
    // 0xFFFFFFF4 + 12 is 0 in 32 bits and would seem to fit.
    const Malformed cases[] = {
        {"attribute header cut", Bytes{38, 0, 0}},
        {"value runs past the body", Bytes().attr(0, Bytes().fill(3, 0), 10)},
        {"fixed value cut", Bytes().attr(38, Bytes{0, 0}, 4)},
        {"type 7 cut", Bytes().attr(7, Bytes{0x80, 0}, 4)},
        {"type 39 cut", Bytes().attr(39, Bytes{1}, 2)},
        {"sub-attribute header cut", Bytes().attr(0, Bytes{1, 0})},
        {"sub-attribute past its value", Bytes().attr(0, sub(3, Bytes().text("abc"), 4))},
        {"small field 27 past its value", Bytes().attr(0, sub(27, Bytes().fill(4, 0)))},
        {"address count above 16", Bytes().attr(0, sub(2, addresses(17, 17)))},
        {"address count beyond its value", Bytes().attr(0, sub(2, addresses(2, 1)))},
        {"second address cut", Bytes().attr(0, sub(2, Bytes().u8(1).add(entry(0x84))))},
        {"empty peer list", Bytes().attr(8, Bytes())},
        {"resource without b1", Bytes().attr(13, Bytes{4})},
        {"lookup key without b0", Bytes().attr(12, Bytes())},
        {"type 5 data past its value", Bytes().attr(5, Bytes{0, 0, 0, 0, 4, 'a', 'b'})},
        {"type 6 second id missing", Bytes().attr(6, Bytes().u8(1).add(sub(1, Bytes{7})))},
        {"type 6 id past its value", Bytes().attr(6, Bytes().u8(0).add(sub(1, Bytes{7}, 2)))},
        {"type 34 tail cut", Bytes().attr(34, Bytes{1, 0, 0})},
        {"type 36 fields cut", Bytes().attr(36, Bytes().u32(0).u32(0))},
        {"type 36 second text over 99",
         Bytes().attr(36, Bytes().u32(0).u32(0).u32(100).fill(100, 'b'))},
        {"type 36 lengths short of the value",
         Bytes().attr(36, Bytes().u32(0).u32(1).u32(1).text("abc"))},
        {"type 36 lengths beyond the value",
         Bytes().attr(36, Bytes().u32(0).u32(5).u32(0).text("ab"))},
        {"type 36 length wrapping", Bytes().attr(36, Bytes().u32(0).u32(0xFFFFFFF4).u32(0))},
        {"type 41 data beyond its value", Bytes().attr(41, Bytes().u32(1).u32(4).text("abc"))},
        {"type 41 length huge", Bytes().attr(41, Bytes().u32(1).u32(0xFFFFFFFF).text("abc"))},
        {"relay allocation cut", Bytes().attr(26, sub(32, Bytes{1}))},
        {"resource in 26 cut", Bytes().attr(26, sub(13, Bytes{1}))},
        {"peer in a 26 peer list cut",
         Bytes().attr(26, sub(9, Bytes().u8(1).add(sub(0, Bytes{3}))))},
    };
    for (const Malformed& c : cases) {
        VYNPMessage m;
        // The valid attribute goes first so that there is something to discard when the broken one
        // is reached.
        EXPECT_EQ(decode(m, request(METHOD_JOIN, Bytes().add(good).add(c.body))), -1) << c.what;
        EXPECT_TRUE(no_attributes(m)) << c.what;
        // The header is kept although the body failed, so the transaction can still be identified.
        EXPECT_EQ(m.transaction_id, 1u) << c.what;
    }
}

TEST(VynpDecodeSafety, TruncatedMessagesStayInBounds) {
    VYNPMessage m = make_request(METHOD_LOOKUP_OBJECT);
    m.peer_info = make_peer("someone");
    m.resources.push_back(make_resource("key"));
    m.attr36.present = true;
    m.attr36.len1 = 3;
    std::memcpy(m.attr36.text1, "abc", 3);
    auto wire = encode(m);
    int whole_attribute_cuts = 0;
    // Stopping short of size - 36 leaves at least one body byte behind the 16-byte header and
    // 20-byte id. An empty body would decode too and upset the count below.
    for (size_t cut = 1; cut < wire.size() - 36; ++cut) {
        // Each cut gets a vector of its own size, so a read beyond the cut also leaves the
        // vector's contents.
        auto bytes = std::vector<uint8_t>(wire.begin(), wire.end() - long(cut));
        const uint32_t body = uint32_t(bytes.size() - 36);  // declared length matches the datagram
        // Bytes 12 to 15 hold the body length, high byte first. Without this update every cut
        // would fail on the length mismatch and the attribute checks would not be reached.
        for (int i = 0; i < 4; ++i) bytes[12 + i] = uint8_t(body >> (24 - 8 * i));
        VYNPMessage back;
        if (back.decode(bytes.data(), int(bytes.size())) == 0) {
            // Only a cut between whole attributes decodes; the payload, last, is then gone.
            EXPECT_FALSE(back.attr36.present) << cut;
            // The payload takes 4 + 12 + 3 = 19 bytes, so cut 19 is the first that decodes; the
            // other also removes the resource.
            ++whole_attribute_cuts;
        }
    }
    EXPECT_EQ(whole_attribute_cuts, 2) << "cuts before the payload and before the resource";
}

TEST(VynpEncode, NeverWritesPastItsCapacity) {
    VYNPMessage m = make_request(METHOD_PUBLISH_OBJECT);
    m.peer_info = make_peer("someone");
    m.resources = {make_resource("a"), make_resource("b")};
    const auto whole = encode(m);
    for (int capacity = 0; capacity < int(whole.size()); ++capacity) {
        // The 16 extra bytes hold a known pattern, which shows any write just behind the capacity.
        std::vector<uint8_t> buffer(size_t(capacity) + 16, 0xA5);
        EXPECT_EQ(m.encode(buffer.data(), capacity), -1) << capacity;
        // Bytes below the capacity are not compared, because a failed encode may already have
        // written there.
        for (size_t i = size_t(capacity); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xA5) << "written past capacity " << capacity;
    }
    // A buffer of exactly the needed size must succeed, so the bound is not one byte too strict.
    std::vector<uint8_t> exact(whole.size());
    EXPECT_EQ(m.encode(exact.data(), int(exact.size())), int(whole.size()));
    EXPECT_EQ(exact, whole);
    EXPECT_EQ(m.encode(nullptr, 100), -1);
    EXPECT_EQ(m.encode(exact.data(), -5), -1);
}

TEST(VynpEncode, StoredLengthsBeyondTheirFieldsFail) {
    // Each entry breaks one length, mostly by one step past its limit, so that encode has to check
    // it before copying from the field.
    const std::function<void(VYNPMessage&)> faults[] = {
        [](VYNPMessage& m) { m.originator_id_length = 513; },
        [](VYNPMessage& m) { m.originator_id_length = -1; },
        [](VYNPMessage& m) {
            // A responder id belongs to a response, so the class is set first to make its length
            // matter.
            m.msg_class = CLASS_RESPONSE;
            m.responder_id_length = 600;
        },
        [](VYNPMessage& m) {
            m.peer_info.present = true;
            set_text(m.peer_info.name, "x");
            // Set after set_text, which stores a valid length of its own.
            m.peer_info.name.length = 513;
        },
        [](VYNPMessage& m) {
            m.peer_info.present = true;
            m.peer_info.session.present = true;
            m.peer_info.session.length = -1;
        },
        [](VYNPMessage& m) {
            m.peer_info.present = true;
            m.peer_info.addresses.present = true;
            m.peer_info.addresses.count = 17;
        },
        [](VYNPMessage& m) {
            m.attr36.present = true;
            // The first text holds at most 1399 characters and the second at most 99, one less
            // than the lengths used here and below.
            m.attr36.len1 = 1400;
        },
        [](VYNPMessage& m) {
            m.attr36.present = true;
            m.attr36.len2 = 100;
        },
        [](VYNPMessage& m) {
            m.attr41.present = true;
            m.attr41.length = 1401;
        },
    };
    int index = 0;
    for (const auto& fault : faults) {
        VYNPMessage m = make_request();
        fault(m);
        // Large enough for any of these messages, so a -1 comes from the bad length and not from
        // lack of room.
        std::vector<uint8_t> buffer(65536);
        EXPECT_EQ(m.encode(buffer.data(), int(buffer.size())), -1) << "fault " << index++;
    }
}

TEST(VynpEncode, ValueOver65535BytesFails) {
    VYNPMessage m = make_request();
    m.attr26.present = true;
    // The sessions and names alone come to 40 * 1912 = 76480 bytes, while an attribute's length
    // field has 16 bits and would wrap to 10944.
    for (int i = 0; i < 40; ++i) {  // 40 peers of about 1.9 kB in one attribute
        peerinfo p = make_peer("p");
        set_bytes(p.session, std::string(1400, 's'));
        set_text(p.name, std::string(512, 'n'));
        m.attr26.list8.peers.push_back(p);
    }
    // One megabyte, so that capacity cannot be the reason for the failure.
    std::vector<uint8_t> buffer(1 << 20);
    EXPECT_EQ(m.encode(buffer.data(), int(buffer.size())), -1);
}
