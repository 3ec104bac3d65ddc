/*
 * Checks how VYNP message attributes are turned into bytes and read back. One table fills each
 * attribute type, encodes and decodes it, and encodes the result again, which must give identical
 * bytes. The other tests build datagrams by hand or compare exact bytes, to pin down what a round
 * trip cannot show: repeated attributes, oversized values, length fields that differ from the real
 * size, and parts the encoder limits or leaves out. Where a test looks at the attributes alone it
 * skips the first 36 bytes, the size of a message without attributes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "VynpTestSupport.h"

using namespace vynp_test;

namespace {

// One row of the round-trip table. fill sets fields on a fresh request, and check looks at the
// message decoded from its bytes. Both are plain lambdas without captures, so the expected values
// are repeated in check and must be changed together with fill.
struct RoundTrip {
    const char* name;
    std::function<void(VYNPMessage&)> fill;
    std::function<void(const VYNPMessage&)> check;
};

// Builds a peer with nearly every optional part set. The address added here becomes entry 1,
// behind the one make_peer supplies, and the table's checks rely on that index.
peerinfo full_peer() {
    peerinfo p = make_peer("alice", 'a');
    p.header.flag1 = true;  // flags are kept and written back
    p.sub4.present = true;
    p.sub4.value = 0x01020304;
    // The text has 15 characters, the longest a dotted IPv4 address can be, and 65535 is the
    // highest port. The last argument marks a second address, so the encoder has to write the
    // extra bytes that the reader steps over.
    add_address(p.addresses, address("192.168.200.254", 65535, 0, 3, true));
    p.sub28.present = true;
    p.sub28.value = 28;
    p.sub27 = small_field_a{};
    p.sub27.present = true;
    p.sub27.flag = 1;
    // Four different bytes with the top bit set, so a swapped byte order or a sign extension would
    // show in the comparison.
    p.sub27.a = 0xAABBCCDD;
    p.sub27.b = 7;
    set_bytes(p.session, "session-text");
    return p;
}

resourceobject full_resource(const std::string& key) {
    resourceobject o = make_resource(key);
    o.b1 = 9;
    o.owner = make_peer("owner");
    // 1000 bytes is the largest value of this part known to be kept; the sub-attributes written
    // around it must survive next to it.
    set_bytes(o.sub18, std::string(1000, 'x'));
    o.sub14.present = true;
    o.sub14.value = 14;
    set_bytes(o.sub17, "seventeen");
    set_text(o.sub25, "{\"value\":1}");
    add_address(o.addresses, address("1.2.3.4", 80));
    return o;
}

// The number in each name is the attribute's type on the wire. To cover another type, add a row;
// the test at the end of the table needs no change. Sizes are often chosen at the largest value a
// reader still keeps, so raising one of them makes the attribute vanish on decoding instead of
// failing the decode.
const RoundTrip kRoundTrips[] = {
    {"0 peer info", [](VYNPMessage& m) { m.peer_info = full_peer(); },
     [](const VYNPMessage& m) {
         const peerinfo& p = m.peer_info;
         ASSERT_TRUE(p.present);
         EXPECT_TRUE(p.header.flag1);
         EXPECT_FALSE(p.header.flag2);
         EXPECT_STREQ(p.name.text, "alice");
         EXPECT_EQ(p.sub4.value, 0x01020304u);
         ASSERT_EQ(p.addresses.count, 2);
         EXPECT_STREQ(p.addresses.entries[1].ip, "192.168.200.254");
         EXPECT_EQ(p.addresses.entries[1].port, 65535);
         EXPECT_EQ(p.addresses.entries[1].kind, 3);
         EXPECT_TRUE(p.addresses.entries[1].second_address);
         EXPECT_EQ(p.addresses.entries[0].transport, 1);
         EXPECT_EQ(p.addresses.entries[0].family, 4);
         EXPECT_EQ(p.sub27.a, 0xAABBCCDDu);
         EXPECT_EQ(p.sub28.value, 28u);
         EXPECT_EQ(bytes_of(p.session), "session-text");
     }},
    {"0 extra peers",
     [](VYNPMessage& m) {
         // All three peers go out as attributes of type 0. The reader puts the first into
         // peer_info and appends the later ones to extra_peers in the order received.
         m.peer_info = make_peer("first");
         m.extra_peers = {make_peer("second"), make_peer("third")};
     },
     [](const VYNPMessage& m) {
         ASSERT_EQ(m.extra_peers.size(), 2u);
         EXPECT_STREQ(m.extra_peers.back().name.text, "third");
     }},
    {"5",
     [](VYNPMessage& m) {
         m.attr5.present = true;
         m.attr5.b[0] = 1;
         m.attr5.b[3] = 4;
         // b[4] is the length of data: the check uses it to cut the text, as data itself carries
         // no terminator here.
         m.attr5.b[4] = 3;
         std::memcpy(m.attr5.data, "xyz", 3);
     },
     [](const VYNPMessage& m) {
         ASSERT_TRUE(m.attr5.present);
         EXPECT_EQ(m.attr5.b[3], 4);
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.attr5.data), m.attr5.b[4]), "xyz");
     }},
    {"6 with one id",
     [](VYNPMessage& m) {
         m.attr6.present = true;
         m.attr6.number = 63;
         m.attr6.flag_a = true;
         set_bytes(m.attr6.id1, "id-one");
     },
     [](const VYNPMessage& m) {
         ASSERT_TRUE(m.attr6.present);
         EXPECT_EQ(m.attr6.number, 63);
         EXPECT_TRUE(m.attr6.flag_a);
         EXPECT_FALSE(m.attr6.flag_b);
         EXPECT_EQ(bytes_of(m.attr6.id1), "id-one");
         EXPECT_FALSE(m.attr6.id2.present);
     }},
    {"6 with two ids",
     [](VYNPMessage& m) {
         m.attr6.present = true;
         m.attr6.flag_b = true;
         set_bytes(m.attr6.id1, "one");
         set_bytes(m.attr6.id2, std::string(512, 't'));
     },
     [](const VYNPMessage& m) { EXPECT_EQ(m.attr6.id2.length, 512); }},
    {"7",
     [](VYNPMessage& m) {
         m.attr7.present = true;
         m.attr7.flags[0] = m.attr7.flags[3] = m.attr7.flags[5] = true;
     },
     [](const VYNPMessage& m) {
         ASSERT_TRUE(m.attr7.present);
         EXPECT_TRUE(m.attr7.flags[0] && m.attr7.flags[3] && m.attr7.flags[5]);
         EXPECT_FALSE(m.attr7.flags[1] || m.attr7.flags[2] || m.attr7.flags[4]);
     }},
    {"8 and 9 peer lists",
     [](VYNPMessage& m) {
         m.attr8.present = true;
         // count is left unset on purpose. It comes back as 2, so the encoder takes it from the
         // size of the list.
         m.attr8.peers = {make_peer("p1"), make_peer("p2")};
         // Present with no peers: an empty list must come back as present and empty, not as
         // missing.
         m.attr9.present = true;
     },
     [](const VYNPMessage& m) {
         ASSERT_TRUE(m.attr8.present);
         EXPECT_EQ(m.attr8.count, 2);
         ASSERT_EQ(m.attr8.peers.size(), 2u);
         EXPECT_STREQ(m.attr8.peers.back().name.text, "p2");
         EXPECT_TRUE(m.attr9.present);
         EXPECT_TRUE(m.attr9.peers.empty());
     }},
    {"12 lookup key",
     [](VYNPMessage& m) {
         m.attr12.present = true;
         m.attr12.b0 = 4;
         set_bytes(m.attr12.resource_id, std::string(20, 'h'));
         m.attr12.owner = make_peer("me");
         set_text(m.attr12.name, "key-text");
         set_bytes(m.attr12.sub37, std::string(1400, 'm'));
     },
     [](const VYNPMessage& m) {
         ASSERT_TRUE(m.attr12.present);
         EXPECT_EQ(m.attr12.b0, 4);
         EXPECT_STREQ(m.attr12.name.text, "key-text");
         EXPECT_STREQ(m.attr12.owner.name.text, "me");
         EXPECT_EQ(m.attr12.sub37.length, 1400);
     }},
    {"13 resources",
     [](VYNPMessage& m) {
         m.resources = {full_resource("r1"), make_resource("r2")};
     },
     [](const VYNPMessage& m) {
         ASSERT_EQ(m.resources.size(), 2u);
         const resourceobject& o = m.resources.front();
         EXPECT_EQ(o.b1, 9);
         EXPECT_STREQ(o.owner.name.text, "owner");
         EXPECT_EQ(o.sub18.length, 1000);
         EXPECT_EQ(o.sub14.value, 14u);
         EXPECT_EQ(bytes_of(o.sub17), "seventeen");
         EXPECT_STREQ(o.sub25.text, "{\"value\":1}");
         EXPECT_STREQ(o.addresses.entries[0].ip, "1.2.3.4");
         EXPECT_FALSE(m.resources.back().owner.present);
     }},
    {"14, 35, 38",
     [](VYNPMessage& m) {
         for (u32_field* f : {&m.attr14, &m.attr35, &m.attr38}) f->present = true;
         m.attr14.value = 14;
         // The largest 32-bit value, which would come back changed if it passed through a narrower
         // type on the way.
         m.attr35.value = 0xFFFFFFFF;
         m.attr38.value = 38;
     },
     [](const VYNPMessage& m) {
         EXPECT_EQ(m.attr14.value, 14u);
         EXPECT_EQ(m.attr35.value, 0xFFFFFFFFu);
         EXPECT_EQ(m.attr38.value, 38u);
     }},
    {"26",
     [](VYNPMessage& m) {
         type26_attr& t = m.attr26;
         t.present = true;
         t.sub27.present = true;
         t.sub27.b = 27;
         t.sub29_a.present = true;
         t.sub29_a.value = 290;
         t.sub29_b.present = true;
         // The flag matters for more than its own value: the reader uses it to choose between the
         // two slots, and without 1 here the field would come back in sub29_a.
         t.sub29_b.flag = 1;
         t.sub29_b.value = 291;
         t.list9.peers = {make_peer("nine")};
         t.list8.peers = {make_peer("eight"), make_peer("eight-2")};
         t.resources = {make_resource("r")};
         turnalloc a;
         a.value = 3478;
         a.sub27.present = true;
         a.sub27.a = 1;
         add_address(a.addresses, address("5.6.7.8", 3478));
         // The second allocation is empty. It must still count as an entry, and it must not
         // inherit the small field or the address list of the first.
         t.allocations = {a, turnalloc{}};
         t.peers = {make_peer("peer")};
     },
     [](const VYNPMessage& m) {
         const type26_attr& t = m.attr26;
         ASSERT_TRUE(t.present);
         EXPECT_EQ(t.sub27.b, 27u);
         EXPECT_EQ(t.sub29_a.value, 290);
         EXPECT_EQ(t.sub29_b.value, 291);
         EXPECT_STREQ(t.list9.peers.front().name.text, "nine");
         EXPECT_EQ(t.list8.peers.size(), 2u);
         EXPECT_EQ(t.resources.size(), 1u);
         ASSERT_EQ(t.allocations.size(), 2u);
         EXPECT_EQ(t.allocations.front().value, 3478);
         EXPECT_STREQ(t.allocations.front().addresses.entries[0].ip, "5.6.7.8");
         EXPECT_FALSE(t.allocations.back().sub27.present);
         EXPECT_FALSE(t.allocations.back().addresses.present);
         EXPECT_STREQ(t.peers.front().name.text, "peer");
     }},
    {"31",
     [](VYNPMessage& m) {
         type31_attr& t = m.attr31;
         t.present = true;
         for (int i = 0; i < 2; ++i) {
             t.sub27[i].present = t.sub29[i].present = t.sub30[i].present = true;
             // Each flag equals the index of its slot, because the reader places the fields by
             // flag. With equal flags both would land in the same slot.
             t.sub27[i].flag = t.sub29[i].flag = t.sub30[i].flag = uint8_t(i);
             t.sub30[i].value = 300u + unsigned(i);
         }
     },
     [](const VYNPMessage& m) {
         EXPECT_TRUE(m.attr31.sub27[1].present);
         EXPECT_EQ(m.attr31.sub30[0].value, 300u);
         EXPECT_EQ(m.attr31.sub30[1].value, 301u);
     }},
    {"34 with an address list",
     [](VYNPMessage& m) {
         m.attr34.present = true;
         add_address(m.attr34.addresses, address("9.9.9.9", 9));
         m.attr34.byte = 34;
         m.attr34.value = 3434;
     },
     [](const VYNPMessage& m) {
         EXPECT_STREQ(m.attr34.addresses.entries[0].ip, "9.9.9.9");
         EXPECT_EQ(m.attr34.byte, 34);
         EXPECT_EQ(m.attr34.value, 3434u);
     }},
    {"34 without an address list",
     [](VYNPMessage& m) {
         m.attr34.present = true;
         m.attr34.byte = 1;
         m.attr34.value = 2;
     },
     [](const VYNPMessage& m) {
         ASSERT_TRUE(m.attr34.present);
         EXPECT_FALSE(m.attr34.addresses.present);
         EXPECT_EQ(m.attr34.value, 2u);
     }},
    {"36 request payload",
     [](VYNPMessage& m) {
         type36_attr& t = m.attr36;
         t.present = true;
         t.number = 36;
         t.len1 = 1289;  // 12 + 1289 + 99: the largest value a reader keeps
         std::memset(t.text1, 'a', 1289);
         t.len2 = 99;
         std::memset(t.text2, 'b', 99);
     },
     [](const VYNPMessage& m) {
         EXPECT_EQ(m.attr36.number, 36u);
         // Building a string from the bare pointer needs a terminator directly after the 1289
         // characters, so this also checks that the reader ends the text.
         EXPECT_EQ(std::string(m.attr36.text1), std::string(1289, 'a'));
         EXPECT_EQ(std::string(m.attr36.text2), std::string(99, 'b'));
     }},
    {"39",
     [](VYNPMessage& m) {
         m.attr39.present = true;
         m.attr39.last_response = 1;
         m.attr39.continue_flag = 0;
     },
     [](const VYNPMessage& m) {
         EXPECT_EQ(m.attr39.last_response, 1);
         EXPECT_EQ(m.attr39.continue_flag, 0);
     }},
    {"41 super-node payload",
     [](VYNPMessage& m) {
         m.attr41.present = true;
         m.attr41.number = 10001;
         // The number and the length take 4 bytes each, so the value is 4 + 4 + 1392 = 1400 bytes,
         // the largest that is kept.
         m.attr41.length = 1392;
         std::memset(m.attr41.data, 0xEE, 1392);
     },
     [](const VYNPMessage& m) {
         EXPECT_EQ(m.attr41.number, 10001u);
         EXPECT_EQ(m.attr41.length, 1392u);
         EXPECT_EQ(m.attr41.data[1391], 0xEE);
     }},
};

}  // namespace

// Runs every row through encode, decode, check and a second encode. The trace names the row, since
// all rows share the same failing lines below.
TEST(VynpAttributes, RoundTripEveryType) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        VYNPMessage m = make_request();
        c.fill(m);
        const auto wire = encode(m, 8192);
        VYNPMessage back;
        // A failed decode ends the whole test, so later rows do not run. An ASSERT inside check
        // only leaves that lambda, and the comparison of the bytes still takes place.
        ASSERT_EQ(decode(back, wire), 0);
        c.check(back);
        // Catches what check does not look at: a field that is lost or altered on reading makes
        // the second encoding differ from the first.
        EXPECT_EQ(encode(back, 8192), wire) << "re-encoding changes the bytes";
    }
}

TEST(VynpAttributes, LaterSingleAttributesWinFieldByField) {
    Bytes body;
    body.attr(38, Bytes().u32(1)).attr(38, Bytes().u32(2));
    // The two leading bytes are the fixed part of attribute 12, and the first of them is b0. The
    // second attribute overwrites b0 and the name but has no sub-attribute 37, so the text from
    // the first one stays.
    body.attr(12, Bytes{4, 0}.attr(3, Bytes().text("first")).attr(37, Bytes().text("msg")));
    body.attr(12, Bytes{5, 0}.attr(3, Bytes().text("second")));
    VYNPMessage m;
    ASSERT_EQ(decode(m, request(METHOD_LOOKUP_OBJECT, body)), 0);
    EXPECT_EQ(m.attr38.value, 2u);
    EXPECT_EQ(m.attr12.b0, 5);
    EXPECT_STREQ(m.attr12.name.text, "second");
    EXPECT_EQ(bytes_of(m.attr12.sub37), "msg");  // not carried by the second: kept
}

// Three attributes of type 0 give one peer_info and two extra peers, while two lists of type 8
// merge into one with 1 + 2 = 3 peers. Sub-attributes may come in either order, as the second peer
// shows with its session before its name. The third peer has no session and must not take over the
// one before it.
TEST(VynpAttributes, RepeatedPeerInfosAndListsAccumulate) {
    const Bytes name = Bytes().attr(3, Bytes().text("n"));
    const Bytes session = Bytes().attr(40, Bytes().text("s"));
    Bytes body;
    body.attr(0, Bytes().add(name).add(session))
        .attr(0, Bytes().add(session).attr(3, Bytes().text("second")))
        .attr(0, Bytes().attr(3, Bytes().text("third")))
        .attr(8, Bytes().u8(1).attr(0, name))
        .attr(8, Bytes().u8(5).attr(0, name).attr(0, session))
        .attr(13, Bytes{1, 0})
        .attr(13, Bytes{2, 0});
    VYNPMessage m;
    ASSERT_EQ(decode(m, request(METHOD_LOOKUP_OBJECT, body)), 0);
    EXPECT_STREQ(m.peer_info.name.text, "n");
    ASSERT_EQ(m.extra_peers.size(), 2u);
    EXPECT_STREQ(m.extra_peers.front().name.text, "second");
    EXPECT_TRUE(m.extra_peers.front().session.present);
    EXPECT_STREQ(m.extra_peers.back().name.text, "third");
    EXPECT_FALSE(m.extra_peers.back().session.present);
    // The count byte is taken from the last list as it was sent. It says 5 although only 3 peers
    // were read, so loops must go by the size of peers.
    EXPECT_EQ(m.attr8.count, 5);
    EXPECT_EQ(m.attr8.peers.size(), 3u);
    ASSERT_EQ(m.resources.size(), 2u);
    EXPECT_EQ(m.resources.back().b0, 2);
}

TEST(VynpAttributes, OddFixedSizesOfSubAttributes27To30) {
    VYNPMessage m = make_request();
    m.attr31.present = true;
    m.attr31.sub27[0].present = true;
    m.attr31.sub27[0].a = 0x01020304;
    m.attr31.sub27[0].b = 0x05060708;
    m.attr31.sub29[1].present = true;
    m.attr31.sub29[1].flag = 1;
    m.attr31.sub29[1].value = 0x0A0B;
    m.attr31.sub30[0].present = true;
    m.attr31.sub30[0].value = 0x0C0D0E0F;
    const auto wire = encode(m);
    const auto body = std::vector<uint8_t>(wire.begin() + 36, wire.end());
    // The outer length counts the bytes really written, not the lengths the parts state: (4 + 9) +
    // (4 + 5) + (4 + 3) = 29, or 1D. Type 30 is written before type 29. A reader that trusted the
    // inner length 4 of type 27 would stop 5 bytes short and take data for the next header.
    EXPECT_EQ(body, hex("1F 00 00 1D"                       // 31: 29 bytes
                        "1B 00 00 04 00 01020304 05060708"  // 27: length 4, 9 bytes
                        "1E 00 00 04 00 0C0D0E0F"           // 30: length 4, 5 bytes
                        "1D 00 00 02 01 0A0B"));            // 29: length 2, 3 bytes

    // Read back by fixed size; the flag chooses the slot and an unknown flag drops the field.
    Bytes v = Bytes().u8(27).u8(0).u16(4).u8(1).u32(11).u32(12);
    // Neither slot matches flag 2, so the value is dropped, but its 3 bytes are still consumed.
    // Otherwise the type 30 field behind it could not be read.
    v.u8(29).u8(0).u16(2).u8(2).u16(0xFFFF);  // flag 2
    v.u8(30).u8(0).u16(4).u8(0).u32(30);
    v.attr(99, Bytes{1, 2, 3});  // unknown: stepped over
    VYNPMessage back;
    ASSERT_EQ(decode(back, request(METHOD_JOIN, Bytes().attr(31, v))), 0);
    EXPECT_TRUE(back.attr31.sub27[1].present);
    EXPECT_EQ(back.attr31.sub27[1].b, 12u);
    EXPECT_FALSE(back.attr31.sub29[0].present);
    EXPECT_FALSE(back.attr31.sub29[1].present);
    EXPECT_EQ(back.attr31.sub30[0].value, 30u);
}

// Here, unlike in attribute 31, no flag causes a drop. The fields arrive with flag 1 first and
// flag 7 second, so placing them by order of arrival would swap the two expected values.
TEST(VynpAttributes, Type26SmallFieldBSlotsFollowTheFlag) {
    Bytes v = Bytes().u8(29).u8(0).u16(2).u8(1).u16(1);
    v.u8(29).u8(0).u16(2).u8(7).u16(7);  // any flag but 1 goes to slot A
    VYNPMessage m;
    ASSERT_EQ(decode(m, request(METHOD_JOIN, Bytes().attr(26, v))), 0);
    EXPECT_EQ(m.attr26.sub29_b.value, 1);
    EXPECT_EQ(m.attr26.sub29_a.value, 7);
}

// The small field states length 4 but takes 9 bytes, so the peer info is (4 + 9) + (4 + 1) = 18
// bytes long, hex 12. The session behind it proves that the reader steps over all 9. Flag 9 comes
// back unchanged because a peer has a single slot and nothing is chosen by it.
TEST(VynpAttributes, SubAttribute27InPeerInfoIsWrittenWithLengthFour) {
    VYNPMessage m = make_request();
    m.peer_info.present = true;
    m.peer_info.sub27.present = true;
    m.peer_info.sub27.flag = 9;
    set_bytes(m.peer_info.session, "z");
    const auto wire = encode(m);
    EXPECT_EQ(std::vector<uint8_t>(wire.begin() + 36, wire.end()),
              hex("00 00 00 12 1B 00 00 04 09 00000000 00000000 28 00 00 01 7A"));
    VYNPMessage back;
    ASSERT_EQ(decode(back, wire), 0);
    EXPECT_EQ(back.peer_info.sub27.flag, 9);
    EXPECT_EQ(bytes_of(back.peer_info.session), "z");
}

// Each limit is tried with a value just above it, followed by something valid. An oversized value
// is lost alone: the decode succeeds, and the rest of the same peer or resource is still read. A
// name of 512 bytes is kept and one of 513 is not.
TEST(VynpAttributes, ValuesOverTheirLimitAreSteppedOverAndNotKept) {
    const std::string n512(512, 'n');
    Bytes body;
    body.attr(0, Bytes().attr(3, Bytes().text(n512)));
    body.attr(0, Bytes().attr(3, Bytes().text(n512 + "x")).attr(40, Bytes().text("after")));
    body.attr(13, Bytes{0, 0}
                      .attr(17, Bytes().fill(1001, 1))
                      .attr(25, Bytes().fill(1401, 'q'))
                      .attr(18, Bytes().fill(1000, 2)));
    body.attr(36, Bytes().u32(1).u32(1389).u32(0).fill(1389, 'a'));  // value of 1401 bytes
    body.attr(41, Bytes().u32(1).u32(1393).fill(1393, 'a'));         // value of 1401 bytes
    body.attr(200, Bytes().fill(10, 0));                             // unknown type
    // Comes last so that its value is only right if the reader has stepped over every rejected
    // attribute by exactly its length.
    body.attr(38, Bytes().u32(38));
    VYNPMessage m;
    ASSERT_EQ(decode(m, request(METHOD_JOIN, body)), 0);
    EXPECT_EQ(m.peer_info.name.length, 512);
    // The buffer needs room for 513 characters, so that the longest name kept still has its
    // terminator.
    EXPECT_EQ(m.peer_info.name.text[512], '\0');
    ASSERT_EQ(m.extra_peers.size(), 1u);
    EXPECT_FALSE(m.extra_peers.front().name.present);
    EXPECT_EQ(bytes_of(m.extra_peers.front().session), "after");
    ASSERT_EQ(m.resources.size(), 1u);
    EXPECT_FALSE(m.resources.front().sub17.present);
    EXPECT_FALSE(m.resources.front().sub25.present);
    EXPECT_EQ(m.resources.front().sub18.length, 1000);
    EXPECT_FALSE(m.attr36.present);
    EXPECT_FALSE(m.attr41.present);
    EXPECT_EQ(m.attr38.value, 38u);
}

TEST(VynpAttributes, SecondAddressTakesSixMoreBytes) {
    Bytes list = Bytes().u8(2);
    // The top bit of the first byte, 0x84 against 0x04 in the next entry, announces a second port
    // and address. An entry is 14 bytes without them and 20 with them. Were the extra 6 bytes not
    // consumed, the next entry would begin at port 2000 and the checks on entries[1] would fail.
    list.u8(0x84).u8(0).u8(0).u32(0).u8(0x10).u16(1000).add(Bytes{10, 0, 0, 1});
    list.u16(2000).add(Bytes{10, 0, 0, 2});  // second port and address, not kept
    list.u8(0x04).u8(0).u8(0).u32(0).u8(0x01).u16(3000).add(Bytes{10, 0, 0, 3});
    VYNPMessage m;
    ASSERT_EQ(decode(m, request(METHOD_JOIN, Bytes().attr(0, Bytes().attr(2, list)))), 0);
    const addresslist& a = m.peer_info.addresses;
    ASSERT_EQ(a.count, 2);
    EXPECT_TRUE(a.entries[0].second_address);
    EXPECT_STREQ(a.entries[0].ip, "10.0.0.1");
    EXPECT_EQ(a.entries[1].port, 3000);
    EXPECT_EQ(a.entries[1].kind, 1);
    EXPECT_STREQ(a.entries[1].ip, "10.0.0.3");
}

// With exactly 15 resources none is dropped. With 20 the first five are left out, so "5" to "19"
// arrive, still in their order. The caller gets no error for the ones that are missing.
TEST(VynpAttributes, AtMostTheLastFifteenResourcesAreWritten) {
    for (int count : {15, 20}) {
        VYNPMessage m = make_request(METHOD_PUBLISH_OBJECT);
        for (int i = 0; i < count; ++i) m.resources.push_back(make_resource(std::to_string(i)));
        VYNPMessage back;
        ASSERT_EQ(decode(back, encode(m, 4096)), 0);
        ASSERT_EQ(back.resources.size(), 15u) << count;
        EXPECT_STREQ(back.resources.front().name.text, std::to_string(count - 15).c_str());
        EXPECT_STREQ(back.resources.back().name.text, std::to_string(count - 1).c_str());
    }
}

// Received resources are kept as their bytes: a copy of the message keeps them when the
// original decodes another datagram, re-encoding gives the received bytes again, and a record
// added afterwards follows them.
TEST(VynpAttributes, ReceivedResourcesSurviveCopyReuseAndReencoding) {
    VYNPMessage sent = make_request(METHOD_PUBLISH_OBJECT);
    sent.resources = {full_resource("r1"), make_resource("r2")};
    const std::vector<uint8_t> two = encode(sent, 4096);
    sent.resources = {make_resource("r3")};
    const std::vector<uint8_t> one = encode(sent, 4096);

    VYNPMessage m;
    ASSERT_EQ(decode(m, two), 0);
    // The copy is taken while m still holds the first datagram. Decoding into m again must replace
    // its resources rather than add to them, and must not disturb the bytes the copy relies on.
    VYNPMessage copy = m;
    ASSERT_EQ(decode(m, one), 0);
    ASSERT_EQ(m.resources.size(), 1u);
    EXPECT_STREQ(m.resources.front().name.text, "r3");
    ASSERT_EQ(copy.resources.size(), 2u);
    EXPECT_STREQ(copy.resources.front().name.text, "r1");
    EXPECT_STREQ(copy.resources.back().name.text, "r2");
    EXPECT_EQ(encode(copy, 4096), two);

    copy.resources.push_back(make_resource("r4"));
    // Iterating has to run from the received records into the one added locally as if they were a
    // single list.
    std::vector<std::string> names;
    for (const resourceobject& o : copy.resources) names.push_back(o.name.text);
    EXPECT_EQ(names, (std::vector<std::string>{"r1", "r2", "r4"}));
}

TEST(VynpAttributes, Type26WritesFifteenRandomResourcesInOrderWithoutTouchingRand) {
    VYNPMessage m = make_request();
    m.attr26.present = true;
    for (int i = 0; i < 20; ++i) m.attr26.resources.push_back(make_resource(std::to_string(i)));

    std::srand(42);
    // The first number after seeding with 42 is noted and the generator is seeded again. If
    // encoding drew even one number, or reseeded, the rand() at the end would give a different
    // one.
    const int expected_rand = std::rand();
    std::srand(42);
    std::set<int> ever_chosen;
    // Each run leaves out 5 of the 20. With an even choice a given resource is missing from one
    // run with probability 1/4, so missing from all 60 is practically impossible and the test does
    // not fail by chance.
    for (int run = 0; run < 60; ++run) {
        VYNPMessage back;
        ASSERT_EQ(decode(back, encode(m, 4096)), 0);
        ASSERT_EQ(back.attr26.resources.size(), 15u);
        int previous = -1;
        for (const resourceobject& o : back.attr26.resources) {
            const int index = std::atoi(o.name.text);
            // A strictly rising index proves both things at once: no resource is written twice,
            // and the chosen ones keep the order of the list.
            EXPECT_GT(index, previous) << "distinct and in list order";
            previous = index;
            ever_chosen.insert(index);
        }
    }
    EXPECT_EQ(ever_chosen.size(), 20u) << "every resource is chosen now and then";
    EXPECT_EQ(std::rand(), expected_rand) << "the C library's generator was reseeded or drawn";
}

TEST(VynpAttributes, Type26IsLeftOutWithoutItsMainParts) {
    VYNPMessage m = make_request();
    m.attr26.present = true;
    m.attr26.sub29_a.present = true;
    m.attr26.peers = {make_peer("only peers")};
    // A small field and a peer list do not count as main parts, so despite present being true the
    // whole attribute is omitted and only the 36 bytes remain. One allocation is enough to have it
    // written, even an empty one.
    EXPECT_EQ(encode(m).size(), 36u);
    m.attr26.allocations.emplace_back();
    EXPECT_GT(encode(m).size(), 36u);
}

TEST(VynpAttributes, SubType15WritesNothing) {
    VYNPMessage m = make_request();
    m.attr12.present = true;
    m.attr12.sub15.present = true;
    const auto wire = encode(m);
    // Type 12 with length 2 holds just its two fixed bytes. Setting sub15 as present neither adds
    // bytes nor fails the encoding.
    EXPECT_EQ(std::vector<uint8_t>(wire.begin() + 36, wire.end()), hex("0C 00 00 02 00 00"));
}

TEST(VynpAttributes, AddressTextsAreWrittenAsInetAddrReadsThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.0.0.0", "00000000"},     {"255.255.255.255", "FFFFFFFF"},
        {"10.20.30.40", "0A141E28"}, {"010.0.0.1", "08000001"},  // octal part
        {"1.2.3", "01020003"},       {"not an address", "FFFFFFFF"},
        {"1.2.3.256", "FFFFFFFF"},   {"", "FFFFFFFF"},
    };
    for (const auto& [text, expected] : cases) {
        VYNPMessage m = make_request();
        m.peer_info.present = true;
        add_address(m.peer_info.addresses, address(text, 1));
        const auto wire = encode(m);
        // The address of the only entry is the last thing written, so the final four bytes of the
        // message are enough to compare.
        EXPECT_EQ(std::vector<uint8_t>(wire.end() - 4, wire.end()), hex(expected)) << text;
    }

    VYNPMessage m = make_request();
    m.peer_info.present = true;
    add_address(m.peer_info.addresses, address("1.1.1.1", 1));
    std::memset(m.peer_info.addresses.entries[0].ip, '1', 16);  // no terminator in the field
    std::vector<uint8_t> buffer(2048);
    // An unterminated text fails the whole message, unlike an unreadable one, which is still
    // written. The buffer is far larger than this message needs, so -1 does not come from a lack
    // of space.
    EXPECT_EQ(m.encode(buffer.data(), int(buffer.size())), -1);
}
