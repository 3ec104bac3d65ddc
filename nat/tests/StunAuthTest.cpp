// MESSAGE-INTEGRITY and FINGERPRINT vectors, keys and the checks of received messages.
#include <cstring>

#include "StunFixture.h"
#include "nat/p2p/pjnath/stun_auth.h"
#include "pj/string.h"

namespace {

// The request of RFC 5769 section 2.1 built in this dialect (cookie first, zero padding): SERVER
// "STUN test client", PRIORITY, ICE-CONTROLLED, USERNAME "evtj:h6vY", MESSAGE-INTEGRITY with the
// short-term password "VOgYmcXo6WrTqBz/QlBxDz", FINGERPRINT. Computed independently of this code.
const std::vector<pj_uint8_t> kSample = {
    0x83, 0x48, 0xb4, 0x49, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae,
    0x00, 0x01, 0x00, 0x58, 0x80, 0x22, 0x00, 0x10, 0x53, 0x54, 0x55, 0x4e, 0x20, 0x74, 0x65, 0x73,
    0x74, 0x20, 0x63, 0x6c, 0x69, 0x65, 0x6e, 0x74, 0x00, 0x24, 0x00, 0x04, 0x6e, 0x00, 0x01, 0xff,
    0x80, 0x29, 0x00, 0x08, 0x93, 0x2f, 0xf9, 0xb1, 0x51, 0x26, 0x3b, 0x36, 0x00, 0x06, 0x00, 0x09,
    0x65, 0x76, 0x74, 0x6a, 0x3a, 0x68, 0x36, 0x76, 0x59, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x14,
    0x7b, 0xda, 0x71, 0xc8, 0xd6, 0x75, 0x0a, 0x0c, 0x0b, 0x32, 0x98, 0xb4, 0x4b, 0xce, 0x7e, 0xf1,
    0x09, 0xd2, 0x99, 0x7f, 0x80, 0x28, 0x00, 0x04, 0xc5, 0x11, 0x48, 0xe3,
};
// These belong to kSample: the user name stands in its USERNAME attribute, while the password only
// enters through the key. Changing either makes the integrity and fingerprint bytes there wrong.
const char* kUser = "evtj:h6vY";
const char* kPassword = "VOgYmcXo6WrTqBz/QlBxDz";

// Builds a credential that points at the caller's strings without copying them, so they must
// outlive it. The tests pass an empty realm for short-term credentials and a real one for
// long-term.
stun_auth_cred StaticCred(const char* realm, const char* user, const char* password,
                          const char* nonce = nullptr) {
    stun_auth_cred cred{};
    cred.type = STUN_AUTH_CRED_STATIC;
    cred.static_cred.realm = pj_cstr(realm);
    cred.static_cred.username = pj_cstr(user);
    cred.static_cred.data = pj_cstr(password);
    cred.static_cred.nonce = pj_cstr(nonce);
    return cred;
}

// Returns -1 for a message without ERROR-CODE, a value that cannot be mistaken for a STUN code.
int ErrorCode(const stun_message* response) {
    auto* err = reinterpret_cast<const stun_errcode_attr*>(
        stun_msg_find_attr(response, STUN_ATTR_ERROR_CODE, 0));
    return err ? err->err_code : -1;
}

// A missing attribute gives an empty string, which matches none of the reasons the tests expect.
std::string Reason(const stun_message* response) {
    auto* err = reinterpret_cast<const stun_errcode_attr*>(
        stun_msg_find_attr(response, STUN_ATTR_ERROR_CODE, 0));
    return err ? std::string(err->reason.ptr, err->reason.slen) : "";
}

}  // namespace

using Auth = StunFixture;

TEST_F(Auth, DialectSampleEncodesSignsAndVerifies) {
    stun_message* msg = NewMessage(STUN_BINDING_REQUEST);
    pj_str_t server = pj_cstr("STUN test client"), user = pj_cstr(kUser);
    // Low word first, so the wire shows 932ff9b1 and then 51263b36, as in kSample.
    pj_timestamp tie{0x51263b36, 0x932ff9b1};
    // Attributes are encoded in the order they are added, so this order must follow kSample.
    // Integrity comes after everything it covers, and the fingerprint is last because it covers
    // the integrity too.
    stun_msg_add_string_attr(pool_, msg, STUN_ATTR_SERVER, &server);
    stun_msg_add_uint_attr(pool_, msg, STUN_ATTR_PRIORITY, 0x6e0001ff);
    stun_msg_add_uint64_attr(pool_, msg, STUN_ATTR_ICE_CONTROLLED, &tie);
    stun_msg_add_string_attr(pool_, msg, STUN_ATTR_USERNAME, &user);
    stun_msg_add_msgint_attr(pool_, msg);
    // The zero only holds the place. Encoding computes the real checksum over the finished
    // message, just as it fills in the integrity from the key.
    stun_msg_add_uint_attr(pool_, msg, STUN_ATTR_FINGERPRINT, 0);
    pj_str_t key;
    pj_str_t password = pj_cstr(kPassword);
    // Without a realm the key is the short-term one, the password itself.
    stun_create_key(pool_, &key, nullptr, &user, &password);
    EXPECT_EQ(Hex(Encode(msg, &key)), Hex(kSample));

    stun_message* decoded;
    ASSERT_EQ(Decode(kSample, &decoded, nullptr, STUN_CHECK_PACKET | STUN_IS_DATAGRAM), PJ_SUCCESS);
    // A request is checked against a credential, from which the key is worked out, while a
    // response is checked with a finished key.
    stun_auth_cred cred = StaticCred("", kUser, kPassword);
    stun_message* response = nullptr;
    EXPECT_EQ(
        stun_authenticate_request(kSample.data(), kSample.size(), decoded, &cred, pool_, &response),
        PJ_SUCCESS);
    // An accepted request must leave the pointer untouched, so a caller can take a non-null
    // response as a refusal to send.
    EXPECT_EQ(response, nullptr);
    EXPECT_EQ(stun_authenticate_response(kSample.data(), kSample.size(), decoded, &key),
              PJ_SUCCESS);

    cred = StaticCred("", kUser, "wrong");
    EXPECT_EQ(
        stun_authenticate_request(kSample.data(), kSample.size(), decoded, &cred, pool_, &response),
        370401);
    EXPECT_EQ(ErrorCode(response), 401);
    // An unknown user is refused with the same status as a wrong password. Passing null for the
    // response asks for the status alone.
    cred = StaticCred("", "someone:else", kPassword);
    EXPECT_EQ(
        stun_authenticate_request(kSample.data(), kSample.size(), decoded, &cred, pool_, nullptr),
        370401);

    std::vector<pj_uint8_t> tampered = kSample;
    // After the 20-byte header and SERVER with its 20 bytes, PRIORITY has its header at 40 to 43
    // and its value at 44 to 47. The flip turns the last byte from ff to fe.
    tampered[47] ^= 1;  // PRIORITY value: integrity and fingerprint both break
    EXPECT_EQ(stun_msg_check(tampered.data(), tampered.size(), STUN_IS_DATAGRAM),
              PJNATH_ESTUNFINGERPRINT);
    // The decoded message still comes from the intact bytes, so this failure shows that the
    // integrity is computed over the raw packet and not over the parsed attributes.
    EXPECT_EQ(stun_authenticate_response(tampered.data(), tampered.size(), decoded, &key), 370401);
}

TEST_F(Auth, EmptyPasswordIsAnEmptyKeyAndMissingIsNone) {
    pj_str_t user = pj_cstr("a:b"), empty = pj_cstr(""), missing{nullptr, 0}, key;
    stun_create_key(pool_, &key, nullptr, &user, &empty);
    // An empty key has a pointer and length 0; a missing one has no pointer. The difference
    // matters because an empty password may still sign, as the round trip below shows.
    EXPECT_TRUE(pj_str_present(&key));
    EXPECT_EQ(key.slen, 0);

    stun_message* msg = NewMessage(STUN_BINDING_REQUEST);
    stun_msg_add_string_attr(pool_, msg, STUN_ATTR_USERNAME, &user);
    stun_msg_add_msgint_attr(pool_, msg);
    std::vector<pj_uint8_t> pdu = Encode(msg, &key);
    stun_message* decoded;
    ASSERT_EQ(Decode(pdu, &decoded), PJ_SUCCESS);
    EXPECT_EQ(stun_authenticate_response(pdu.data(), pdu.size(), decoded, &key), PJ_SUCCESS);
    stun_auth_cred cred = StaticCred("", "a:b", "");
    EXPECT_EQ(stun_authenticate_request(pdu.data(), pdu.size(), decoded, &cred, pool_, nullptr),
              PJ_SUCCESS);

    // The same variable now becomes a missing key, replacing the empty one that signed pdu.
    stun_create_key(pool_, &key, nullptr, &user, &missing);
    EXPECT_FALSE(pj_str_present(&key));
    pj_uint8_t buf[100];
    pj_size_t len;
    // A message that asks for integrity cannot be encoded without a key; it is refused rather than
    // sent unsigned.
    EXPECT_EQ(stun_msg_encode(msg, buf, sizeof buf, 0, &key, &len), PJ_EINVALIDOP);
    EXPECT_EQ(stun_authenticate_response(pdu.data(), pdu.size(), decoded, &key), 370401);
    // The request check has to make the same distinction: the empty password was accepted above, a
    // missing one is refused.
    cred.static_cred.data = missing;
    EXPECT_EQ(stun_authenticate_request(pdu.data(), pdu.size(), decoded, &cred, pool_, nullptr),
              370401);
}

TEST_F(Auth, LongTermKeyIsMd5OfUnquotedUserRealmPassword) {
    // The quotes around realm and user are part of the input and must be stripped before hashing,
    // so the digest is that of user, realm and password joined by colons.
    pj_str_t realm = pj_cstr("\"example.org\""), user = pj_cstr("\"user\""),
             password = pj_cstr("pass"), key;
    stun_create_key(pool_, &key, &realm, &user, &password);
    ASSERT_EQ(key.slen, 16);
    EXPECT_EQ(Hex(std::vector<pj_uint8_t>(key.ptr, key.ptr + 16)),
              "abca35356f4b00fbc33e2d8c2c43b9d6");
    // The long-term key needs pool memory for its 16 bytes. Without a pool the old key is replaced
    // by a missing one, so a stale key cannot be used by mistake.
    stun_create_key(nullptr, &key, &realm, &user, &password);
    EXPECT_FALSE(pj_str_present(&key));
}

TEST_F(Auth, RequestRefusalsAndChallenges) {
    pj_str_t user = pj_cstr("user"), realm_upper = pj_cstr("EXAMPLE.org"), nonce = pj_cstr("n0nce"),
             other_realm = pj_cstr("other.org");
    // Builds one encoded request. The realm used for the key is separate from the REALM attribute,
    // so a request can be signed for one realm and name another, or none. Even the unsigned and
    // nameless requests go through the same key, which then has no influence on their refusal.
    auto request = [&](bool with_user, const pj_str_t* realm, const pj_str_t* msg_nonce,
                       bool signed_msg, const char* key_realm) {
        stun_message* msg = NewMessage(STUN_BINDING_REQUEST);
        if (with_user) stun_msg_add_string_attr(pool_, msg, STUN_ATTR_USERNAME, &user);
        if (realm) stun_msg_add_string_attr(pool_, msg, STUN_ATTR_REALM, realm);
        if (msg_nonce) stun_msg_add_string_attr(pool_, msg, STUN_ATTR_NONCE, msg_nonce);
        if (signed_msg) stun_msg_add_msgint_attr(pool_, msg);
        pj_str_t key, kr = pj_cstr(key_realm), pw = pj_cstr("pw");
        stun_create_key(pool_, &key, &kr, &user, &pw);
        return Encode(msg, &key);
    };
    // The "other realm" request is signed with the credential's own key, so only the realm can
    // cause its refusal. The stale nonce is simply the text of other_realm, which differs from the
    // expected one. In the last case the realm matches although its case differs, and the key is
    // still made from the credential's spelling.
    struct Case {
        const char* what;
        std::vector<pj_uint8_t> pdu;
        stun_auth_cred cred;
        pj_status_t status;
        // Null marks the case that must succeed; the loop then skips the checks of the response.
        const char* reason;
        // A refusal names the realm exactly when the credential has one, so that a long-term
        // client learns what to sign for. It has no meaning in the success case.
        bool challenge_has_realm;
    } cases[] = {
        {"short-term, no integrity", request(true, nullptr, nullptr, false, ""),
         StaticCred("", "user", "pw"), 370400, "Bad Request", false},
        {"long-term, no integrity", request(true, nullptr, nullptr, false, ""),
         StaticCred("example.org", "user", "pw"), 370401, "Unauthorized", true},
        {"no user name", request(false, nullptr, nullptr, true, ""), StaticCred("", "user", "pw"),
         370400, "Missing USERNAME", false},
        {"no realm", request(true, nullptr, nullptr, true, "example.org"),
         StaticCred("example.org", "user", "pw"), 370400, "Missing REALM", true},
        {"no nonce", request(true, &realm_upper, nullptr, true, "example.org"),
         StaticCred("example.org", "user", "pw", "n0nce"), 370400, "Missing NONCE", true},
        {"other realm", request(true, &other_realm, &nonce, true, "example.org"),
         StaticCred("example.org", "user", "pw", "n0nce"), 370401, "Invalid REALM", true},
        {"nonce required", request(true, nullptr, nullptr, true, ""),
         StaticCred("", "user", "pw", "n0nce"), 370401, "NONCE required", false},
        {"stale nonce", request(true, &realm_upper, &other_realm, true, "example.org"),
         StaticCred("example.org", "user", "pw", "n0nce"), 370438, "Stale Nonce", true},
        {"realm differing in case", request(true, &realm_upper, &nonce, true, "example.org"),
         StaticCred("example.org", "user", "pw", "n0nce"), PJ_SUCCESS, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set to null for each case, so a response from the previous one cannot satisfy the check
        // below.
        stun_message *msg, *response = nullptr;
        ASSERT_EQ(Decode(c.pdu, &msg), PJ_SUCCESS);
        EXPECT_EQ(
            stun_authenticate_request(c.pdu.data(), c.pdu.size(), msg, &c.cred, pool_, &response),
            c.status);
        if (c.reason == nullptr) continue;
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(Reason(response), c.reason);
        EXPECT_EQ(stun_msg_find_attr(response, STUN_ATTR_REALM, 0) != nullptr,
                  c.challenge_has_realm);
    }
}

// Indications carry no integrity. Neither do errors 400 and 401, since they report that the two
// sides have no agreed key to sign with. Other errors do, such as 487.
TEST_F(Auth, WhichMessagesCarryIntegrity) {
    EXPECT_TRUE(stun_auth_valid_for_msg(NewMessage(STUN_BINDING_REQUEST)));
    EXPECT_TRUE(stun_auth_valid_for_msg(NewMessage(STUN_BINDING_RESPONSE)));
    EXPECT_FALSE(stun_auth_valid_for_msg(NewMessage(STUN_SEND_INDICATION)));
    // An error response without an ERROR-CODE attribute counts as one that carries integrity.
    EXPECT_TRUE(stun_auth_valid_for_msg(NewMessage(STUN_BINDING_ERROR_RESPONSE)));
    for (int code : {400, 401, 487}) {
        stun_message* error = NewMessage(STUN_BINDING_ERROR_RESPONSE);
        stun_msg_add_errcode_attr(pool_, error, code, nullptr);
        EXPECT_EQ(stun_auth_valid_for_msg(error), code == 487) << code;
    }
}
