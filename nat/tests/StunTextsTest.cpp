// Status texts of the engine and the message dump.
#include <cstring>

#include "StunFixture.h"
#include "nat/p2p/pjnath/stun_msg_dump.h"
#include "pj/status.h"
#include "pj/string.h"

namespace {

// The pj string is a pointer and a length that may point into the local buffer, so it is copied by
// length before the buffer goes away.
std::string TextOf(pj_status_t status) {
    char buf[120];
    pj_str_t s = pj_strerror(status, buf, sizeof buf);
    return std::string(s.ptr, s.slen);
}

// Copies the line out of the local buffer and checks on the way that the reported count equals the
// text's length without the terminating zero. The size lets a test force a cut.
std::string Dump(const stun_message* msg, size_t size = 1500) {
    std::vector<char> buf(size);
    pj_size_t printed = 0;
    const char* line = stun_msg_dump(msg, buf.data(), buf.size(), &printed);
    EXPECT_EQ(std::strlen(line), printed);
    return line;
}

// The 16-byte transaction id as 32 hex digits; with its label and spaces the head takes 41
// characters, which the cut tests below build on.
const char* kHead = " tsx_id=8348b449b7e7a701bc34d686fa87dfae ";

}  // namespace

using Texts = StunFixture;

TEST_F(Texts, EngineAndStunCodeTexts) {
    EXPECT_EQ(TextOf(370001), "Invalid STUN message length (PJNATH_EINSTUNMSGLEN)");
    EXPECT_EQ(TextOf(370091), "Invalid SDP \"candidate\" attribute (PJNATH_EICEINCANDSDP)");
    // From here the engine code is 370000 plus a STUN error code, so 370487 reads as 487; 370050
    // and 370555 show the two different texts for unknown codes.
    EXPECT_EQ(TextOf(370487), "Role Conflict");
    EXPECT_EQ(TextOf(370300), "Try Alternate");
    EXPECT_EQ(TextOf(370050), "Unknown pjnath error 370050");
    EXPECT_EQ(TextOf(370555), "Unknown STUN err-code 555");
    EXPECT_EQ(TextOf(PJ_ETOOMANY), "Too many objects of the specified type (PJ_ETOOMANY)");
    pj_str_t reason = stun_get_err_reason(600);
    EXPECT_EQ(std::string(reason.ptr, reason.slen), "Global Failure");
    // A code without a known reason gives an empty string, not a placeholder.
    EXPECT_FALSE(pj_str_present(&(reason = stun_get_err_reason(499))));
    char small[8];
    pj_str_t cut = pj_strerror(370487, small, sizeof small);
    // Eight bytes hold seven characters and the terminating zero, so the last six letters are
    // lost.
    EXPECT_EQ(std::string(cut.ptr, cut.slen), "Role Co");
}

TEST_F(Texts, DumpOfABindingResponse) {
    stun_message* msg = NewMessage(STUN_BINDING_RESPONSE);
    pj_sockaddr_in a;
    pj_sockaddr_in_init2(&a, "1.2.3.4", 5000);
    stun_msg_add_sockaddr_attr(pool_, msg, STUN_ATTR_XOR_MAPPED_ADDR, PJ_TRUE, &a, sizeof a);
    // The fingerprint is added but leaves no trace in the expected line.
    stun_msg_add_uint_attr(pool_, msg, STUN_ATTR_FINGERPRINT, 0);
    EXPECT_EQ(Dump(msg), std::string(kHead) + "  (Binding response)   XOR-MAPPED  1.2.3.4:5000  ");
}

TEST_F(Texts, DumpOfNamedAttributes) {
    stun_message* msg = NewMessage(STUN_BINDING_ERROR_RESPONSE);
    pj_str_t id = pj_cstr("10086"), user = pj_cstr("user");
    // With no reason passed, the standard text for 487 is filled in and shows up in the dump.
    // USERNAME and PRIORITY, added below, are left out of the line.
    stun_msg_add_errcode_attr(pool_, msg, 487, nullptr);
    stun_msg_add_string_attr(pool_, msg, STUN_ATTR_USERID, &id);
    stun_msg_add_string_attr(pool_, msg, STUN_ATTR_USERNAME, &user);
    stun_msg_add_uint_attr(pool_, msg, STUN_ATTR_ICE_NOMINATE_RESULT, 1);
    stun_msg_add_empty_attr(pool_, msg, STUN_ATTR_USE_CANDIDATE);
    stun_msg_add_uint_attr(pool_, msg, STUN_ATTR_PRIORITY, 9);
    EXPECT_EQ(Dump(msg), std::string(kHead) +
                             "  (Binding err_response)   ERROR, err_code=487, reason=\"Role "
                             "Conflict\"  USERID 10086  ICE_NOMINATE_RESULT:1  USECAND");
    // A piece that does not fit ends the line.
    std::string cut = Dump(msg, 80);
    // The head's 41 characters and the 32 up to ERROR make 73; the 14 of the error code alone
    // would need 87, more than the 80 bytes hold.
    EXPECT_EQ(cut, std::string(kHead) + "  (Binding err_response)   ERROR");
}

TEST_F(Texts, DumpWritesSipPayloadsOfData) {
    const std::string sip = "INVITE sip:10086@example.org SIP/2.0\r\nVia: x\r\n";
    stun_message* msg = NewMessage(STUN_DATA_INDICATION);
    stun_msg_add_binary_attr(pool_, msg, STUN_ATTR_DATA,
                             reinterpret_cast<const pj_uint8_t*>(sip.data()),
                             static_cast<unsigned>(sip.size()));
    EXPECT_EQ(Dump(msg), std::string(kHead) + "  (Data indication)   DATA \n" + sip);
    // The text up to DATA takes 68 characters; the newline and the 46-byte payload would bring it
    // to 115, so the payload is dropped whole instead of being cut.
    EXPECT_EQ(Dump(msg, 100), std::string(kHead) + "  (Data indication)   DATA ");

    // The mark starts at offset 97 and ends at 104, past the searched range, so the payload does
    // not count as SIP.
    std::string late(97, 'x');
    late += "SIP/2.0";
    stun_message* other = NewMessage(STUN_DATA_INDICATION);
    stun_msg_add_binary_attr(pool_, other, STUN_ATTR_DATA,
                             reinterpret_cast<const pj_uint8_t*>(late.data()),
                             static_cast<unsigned>(late.size()));
    EXPECT_EQ(Dump(other), std::string(kHead) + "  (Data indication)   DATA ");
}

TEST(StunIsSip, MarkMustLieWithinTheFirstHundredBytes) {
    auto at = [](size_t pos) {
        // The filler is the mark's own first letter, so the search meets a false start at each
        // position before the real one.
        std::string s(pos, 'S');
        s += "SIP/2.0 tail";
        return stun_is_sip(reinterpret_cast<const pj_uint8_t*>(s.data()), s.size());
    };
    EXPECT_TRUE(at(0));
    // The seven-character mark ends exactly at byte 100 here; one position further it ends at 101
    // and is missed, although the buffer holds all of it.
    EXPECT_TRUE(at(93));
    EXPECT_FALSE(at(94));
    EXPECT_FALSE(stun_is_sip(reinterpret_cast<const pj_uint8_t*>("SIP/2."), 6));
}
