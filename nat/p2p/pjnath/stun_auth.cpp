/*
 * Checks received STUN messages against the credentials they should be signed with, and derives
 * the keys for that. A request is checked in steps: MESSAGE-INTEGRITY is located, the user, realm
 * and nonce are compared with the credential, and last the HMAC is computed with a key made from
 * the password. A failing step goes through one refusal object that turns the code into a status
 * and, where wanted, a challenge. A response needs only the HMAC step, with a key the caller
 * supplies. No state is kept between calls.
 */
#include "nat/p2p/pjnath/stun_auth.h"

#include <cstring>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_attr_table.h"
#include "nat/p2p/pjnath/stun_bytes.h"
#include "pj/log.h"
#include "pj/md5.h"
#include "pj/pool.h"
#include "pj/sha1.h"
#include "pj/status.h"
#include "pj/string.h"

namespace {

constexpr const char* kAuthSender = "stun_auth";
// The nonce of long-term challenges when the credential has none (never used by pellam).
constexpr const char* kDefaultNonce = "pl6n0c";

// Returns a view into the caller's text, not a copy. Each end is tested separately, so a text with
// only one quote loses just that one, and a lone quote becomes empty because the length is tested
// again after the first cut.
pj_str_t unquoted(const pj_str_t* s) {
    pj_str_t r = *s;
    if (r.slen > 0 && r.ptr[0] == '"') {
        ++r.ptr;
        --r.slen;
    }
    if (r.slen > 0 && r.ptr[r.slen - 1] == '"') --r.slen;
    return r;
}

// Stricter than a test for presence: a text of length 0 counts as absent here. Realm and nonce are
// judged this way, while passwords and keys may be present and empty.
bool has_text(const pj_str_t* s) {
    return s != nullptr && s->ptr != nullptr && s->slen > 0;
}

// MD5 of "user:realm:password" with one pair of quotes taken off user and realm.
void long_term_key(const pj_str_t* username, const pj_str_t* realm, const pj_str_t* password,
                   pj_uint8_t digest[16]) {
    pj_str_t user = unquoted(username), area = unquoted(realm);
    pj_md5_context md5;
    pj_md5_init(&md5);
    pj_md5_update(&md5, user.ptr, static_cast<pj_size_t>(user.slen));
    pj_md5_update(&md5, ":", 1);
    pj_md5_update(&md5, area.ptr, static_cast<pj_size_t>(area.slen));
    pj_md5_update(&md5, ":", 1);
    pj_md5_update(&md5, password->ptr, static_cast<pj_size_t>(password->slen));
    pj_md5_final(&md5, digest);
}

// Where MESSAGE-INTEGRITY lies in the body and whether anything follows it.
struct IntegrityPlace {
    const stun_msgint_attr* attr = nullptr;
    pj_size_t offset = 0;  // bytes of the body before it
    bool followed = false;
};

// Sums the encoded size of the attributes in front: with one 8-byte USERNAME before it, the offset
// is 4 + 8 = 12. Without a match, attr stays null and offset covers the whole body, so callers
// must test attr before using the place.
IntegrityPlace find_integrity(const stun_message* msg) {
    IntegrityPlace place;
    for (unsigned i = 0; i < msg->attr_count; ++i) {
        const stun_attr_hdr* a = msg->attr[i];
        if (a->type == STUN_ATTR_MESSAGE_INTEGRITY) {
            place.attr = reinterpret_cast<const stun_msgint_attr*>(a);
            place.followed = i + 1 < msg->attr_count;
            return place;
        }
        place.offset += 4 + stun_padded(a->length);
    }
    return place;
}

// HMAC-SHA1 of the header and the body up to MESSAGE-INTEGRITY; when attributes follow, the
// header's length counts only up to and including MESSAGE-INTEGRITY. False when the packet is too
// short for the place.
bool integrity_matches(const pj_uint8_t* pkt, pj_size_t pkt_len, const IntegrityPlace& place,
                       const pj_str_t* key) {
    if (!pj_str_present(key)) return false;
    // The 24 bytes are the attribute's 4-byte header and its 20-byte HMAC. The header size is
    // tested first because the subtraction is unsigned and would wrap for a shorter packet.
    if (pkt_len < STUN_HEADER_SIZE || place.offset + 24 > pkt_len - STUN_HEADER_SIZE) return false;
    pj_uint8_t header[STUN_HEADER_SIZE];
    std::memcpy(header, pkt, sizeof header);
    // The length field sits at byte 18, after magic (4), transaction id (12) and type (2). With
    // offset 12 and a later attribute, 36 is written. The change goes to the copy, as the packet
    // is const and its real length counts the later attributes too.
    if (place.followed) stun_put16(header + 18, static_cast<unsigned>(place.offset + 24));
    pj_hmac_sha1_context ctx;
    pj_hmac_sha1_init(&ctx, key->ptr, static_cast<pj_size_t>(key->slen));
    pj_hmac_sha1_update(&ctx, header, sizeof header);
    pj_hmac_sha1_update(&ctx, pkt + STUN_HEADER_SIZE, place.offset);
    pj_uint8_t digest[20];
    pj_hmac_sha1_final(&ctx, digest);
    return std::memcmp(digest, place.attr->hmac, sizeof digest) == 0;
}

const pj_str_t* find_string(const stun_message* msg, int type) {
    auto* a = reinterpret_cast<const stun_string_attr*>(stun_msg_find_attr(msg, type, 0));
    return a ? &a->value : nullptr;
}

// Builds the challenge for a refused request.
struct Refusal {
    pj_pool_t* pool;
    const stun_message* msg;
    stun_message** p_response;
    const pj_str_t* realm;
    const pj_str_t* nonce;

    // The status is returned whether or not a response could be made, so the caller must still
    // expect *p_response to be null after a refusal. Messages other than requests get no response.
    pj_status_t operator()(int code, const char* reason) const {
        if (p_response != nullptr && stun_is_request(msg->hdr.type)) {
            pj_str_t text = pj_cstr(reason);
            stun_message* response = nullptr;
            if (stun_msg_create_response(pool, msg, static_cast<unsigned>(code),
                                         reason ? &text : nullptr, &response) == PJ_SUCCESS) {
                if (has_text(realm)) {
                    pj_str_t n = has_text(nonce) ? *nonce : pj_cstr(kDefaultNonce);
                    stun_msg_add_string_attr(pool, response, STUN_ATTR_REALM, realm);
                    stun_msg_add_string_attr(pool, response, STUN_ATTR_NONCE, &n);
                } else if (has_text(nonce)) {
                    stun_msg_add_string_attr(pool, response, STUN_ATTR_NONCE, nonce);
                }
                *p_response = response;
            }
        }
        return pj_status_from_stun_code(code);
    }
};

}  // namespace

// The assignment first brings over the type, the callbacks and the text pointers of src; each text
// is then replaced by a pool copy. user_data stays shared with src, so its owner must keep it
// alive for both.
void stun_auth_cred_dup(pj_pool_t* pool, stun_auth_cred* dst, const stun_auth_cred* src) {
    *dst = *src;
    // A text field added to static_cred needs its own line here, or dst would go on pointing into
    // the memory of src.
    pj_strdup(pool, &dst->static_cred.realm, &src->static_cred.realm);
    pj_strdup(pool, &dst->static_cred.username, &src->static_cred.username);
    pj_strdup(pool, &dst->static_cred.data, &src->static_cred.data);
    pj_strdup(pool, &dst->static_cred.nonce, &src->static_cred.nonce);
}

bool stun_auth_valid_for_msg(const stun_message* msg) {
    unsigned type = msg->hdr.type;
    if (stun_is_request(type) || stun_is_success_response(type)) return true;
    if (!stun_is_error_response(type)) return false;
    auto* err = reinterpret_cast<const stun_errcode_attr*>(
        stun_msg_find_attr(msg, STUN_ATTR_ERROR_CODE, 0));
    if (err == nullptr) {
        PJ_LOG(4, kAuthSender, "STUN error code attribute not present in error response");
        return true;
    }
    // These two codes are what a refusal carries when no usable key was established, for example
    // for a missing MESSAGE-INTEGRITY or an unknown user.
    return err->err_code != STUN_SC_BAD_REQUEST && err->err_code != STUN_SC_UNAUTHORIZED;
}

void stun_create_key(pj_pool_t* pool, pj_str_t* key, const pj_str_t* realm,
                     const pj_str_t* username, const pj_str_t* password) {
    if (key == nullptr) return;
    // Cleared before the checks, so that each early return leaves a key that reads as missing.
    key->ptr = nullptr;
    key->slen = 0;
    if (pool == nullptr || !pj_str_present(username) || !pj_str_present(password)) return;
    if (!has_text(realm)) {
        // Short-term credentials: the password's bytes are the key, copied so that it lives as
        // long as the pool.
        pj_strdup(pool, key, password);
        return;
    }
    auto* digest = static_cast<char*>(pj_pool_alloc(pool, 16));
    if (digest == nullptr) return;
    long_term_key(username, realm, password, reinterpret_cast<pj_uint8_t*>(digest));
    key->ptr = digest;
    // The digest is binary and may contain zero bytes, so the length must travel with it; it is no
    // C string.
    key->slen = 16;
}

pj_status_t stun_authenticate_request(const pj_uint8_t* pkt, pj_size_t pkt_len,
                                      const stun_message* msg, const stun_auth_cred* cred,
                                      pj_pool_t* pool, stun_message** p_response) {
    if (pkt == nullptr || msg == nullptr || cred == nullptr) return PJ_EINVAL;
    if (p_response != nullptr && pool == nullptr) return PJ_EINVAL;
    // Cleared before the first refusal can happen, so a non-null value afterwards means that a
    // challenge was built.
    if (p_response != nullptr) *p_response = nullptr;

    pj_str_t realm{nullptr, 0}, nonce{nullptr, 0};
    if (cred->type == STUN_AUTH_CRED_STATIC) {
        realm = cred->static_cred.realm;
        nonce = cred->static_cred.nonce;
    } else if (cred->type == STUN_AUTH_CRED_DYNAMIC) {
        if (cred->dyn_cred.get_auth == nullptr) return PJ_EINVAL;
        pj_status_t status =
            cred->dyn_cred.get_auth(cred->dyn_cred.user_data, pool, &realm, &nonce);
        // A failing callback ends the check with its own status and without a challenge, since
        // realm and nonce are not known.
        if (status != PJ_SUCCESS) return status;
    } else {
        return PJ_EBUG;
    }
    // Holds pointers to the local realm and nonce, so it must not outlive this call.
    const Refusal refuse{pool, msg, p_response, &realm, &nonce};

    const IntegrityPlace place = find_integrity(msg);
    // With a realm, 401 and the challenge give the client what it needs to try again; short-term
    // credentials have nothing to offer, so the answer is 400.
    if (place.attr == nullptr)
        return refuse(has_text(&realm) ? STUN_SC_UNAUTHORIZED : STUN_SC_BAD_REQUEST, nullptr);
    const pj_str_t* username = find_string(msg, STUN_ATTR_USERNAME);
    if (username == nullptr) return refuse(STUN_SC_BAD_REQUEST, "Missing USERNAME");
    const pj_str_t* msg_realm = find_string(msg, STUN_ATTR_REALM);
    const pj_str_t* msg_nonce = find_string(msg, STUN_ATTR_NONCE);

    pj_str_t password{nullptr, 0};
    if (cred->type == STUN_AUTH_CRED_STATIC) {
        if (pj_strcmp(username, &cred->static_cred.username) != 0)
            return refuse(STUN_SC_UNAUTHORIZED, nullptr);
        password = cred->static_cred.data;
    } else {
        int data_type = 0;
        if (cred->dyn_cred.get_password == nullptr ||
            cred->dyn_cred.get_password(msg, cred->dyn_cred.user_data, msg_realm, username, pool,
                                        &data_type, &password) != PJ_SUCCESS)
            return refuse(STUN_SC_UNAUTHORIZED, nullptr);
    }

    if (has_text(&realm)) {
        if (msg_realm == nullptr) return refuse(STUN_SC_BAD_REQUEST, "Missing REALM");
        if (msg_nonce == nullptr && has_text(&nonce))
            return refuse(STUN_SC_BAD_REQUEST, "Missing NONCE");
        // The realm is compared without regard to case, whereas the static user name and nonce
        // must match exactly.
        if (pj_stricmp(msg_realm, &realm) != 0)
            return refuse(STUN_SC_UNAUTHORIZED, "Invalid REALM");
    } else if (msg_realm == nullptr && has_text(&nonce)) {
        return refuse(STUN_SC_UNAUTHORIZED, "NONCE required");
    }

    if (msg_nonce != nullptr) {
        bool ok = true;
        // A dynamic credential without verify_nonce accepts the nonce, as does a static one whose
        // own nonce is empty.
        if (cred->type == STUN_AUTH_CRED_DYNAMIC && cred->dyn_cred.verify_nonce != nullptr)
            ok = cred->dyn_cred.verify_nonce(msg, cred->dyn_cred.user_data, &realm, username,
                                             msg_nonce) != PJ_FALSE;
        else if (cred->type == STUN_AUTH_CRED_STATIC && has_text(&nonce))
            ok = pj_strcmp(msg_nonce, &nonce) == 0;
        if (!ok) return refuse(STUN_SC_STALE_NONCE, nullptr);
    }

    // get_password may report success and still leave the password missing; an empty but present
    // one goes on.
    if (!pj_str_present(&password)) return refuse(STUN_SC_UNAUTHORIZED, nullptr);
    pj_str_t key = password;
    pj_uint8_t digest[16];
    if (has_text(&realm)) {
        // Hashes the credential's spelling of the realm, not the message's: if the credential says
        // "Home" and the message "home", the comparison above passes, but the peer must have
        // hashed "Home" for the HMAC to match.
        long_term_key(username, &realm, &password, digest);
        // The key points into the local digest, which is enough because it is used before the
        // return.
        key = pj_str_t{reinterpret_cast<char*>(digest), 16};
    }
    if (integrity_matches(pkt, pkt_len, place, &key)) return PJ_SUCCESS;
    return refuse(STUN_SC_UNAUTHORIZED, nullptr);
}

pj_status_t stun_authenticate_response(const pj_uint8_t* pkt, pj_size_t pkt_len,
                                       const stun_message* msg, const pj_str_t* key) {
    if (pkt == nullptr || msg == nullptr) return PJ_EINVAL;
    const IntegrityPlace place = find_integrity(msg);
    // A missing key needs no test of its own in this function: integrity_matches refuses it, which
    // gives the same 401 status.
    if (place.attr == nullptr) return pj_status_from_stun_code(STUN_SC_UNAUTHORIZED);
    if (msg->hdr.length < 24) return PJNATH_EINSTUNMSGLEN;
    return integrity_matches(pkt, pkt_len, place, key)
               ? PJ_SUCCESS
               : pj_status_from_stun_code(STUN_SC_UNAUTHORIZED);
}
