// STUN credentials and message integrity of the dialect (module `stun_auth`): which messages carry
// MESSAGE-INTEGRITY, the integrity key of a credential, and the checks of received requests and
// responses (short-term and long-term credentials of RFC 5389 section 10, with the dialect's
// header).
//
// Keys are pj_str_t: a missing key has a null ptr; a present key of length 0 is a valid, empty key
// (an empty ICE password signs and verifies).
#pragma once

#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/types.h"

struct pj_pool_t;

enum stun_auth_cred_type {
    STUN_AUTH_CRED_STATIC = 0,
    STUN_AUTH_CRED_DYNAMIC = 1,
};

struct stun_auth_cred {
    int type;
    struct {
        pj_str_t realm;  // empty: short-term credentials
        pj_str_t username;
        int data_type;  // travels with the credential; nothing reads it
        pj_str_t data;  // the password
        pj_str_t nonce;
    } static_cred;
    struct {
        void* user_data;  // handed to every callback
        // Realm and nonce for checking received requests.
        pj_status_t (*get_auth)(void* user_data, pj_pool_t* pool, pj_str_t* realm, pj_str_t* nonce);
        // What to put into an outgoing message.
        pj_status_t (*get_cred)(const stun_message* msg, void* user_data, pj_pool_t* pool,
                                pj_str_t* realm, pj_str_t* username, pj_str_t* nonce,
                                int* data_type, pj_str_t* data);
        // The password of a received message's user; non-zero refuses the user.
        pj_status_t (*get_password)(const stun_message* msg, void* user_data, const pj_str_t* realm,
                                    const pj_str_t* username, pj_pool_t* pool, int* data_type,
                                    pj_str_t* data);
        // Optional; false refuses the nonce.
        pj_bool_t (*verify_nonce)(const stun_message* msg, void* user_data, const pj_str_t* realm,
                                  const pj_str_t* username, const pj_str_t* nonce);
    } dyn_cred;
};

// Copies a credential and its texts into the pool.
void stun_auth_cred_dup(pj_pool_t* pool, stun_auth_cred* dst, const stun_auth_cred* src);

// True for requests and success responses, false for indications; for error responses false for
// 400 and 401, true otherwise (also without ERROR-CODE, which is logged).
bool stun_auth_valid_for_msg(const stun_message* msg);

// The integrity key: with a non-empty realm the MD5 of "user:realm:password" (one leading and one
// trailing double quote removed from user and realm), else the password itself. A missing pool,
// key, user name or password makes no key (key->ptr null).
void stun_create_key(pj_pool_t* pool, pj_str_t* key, const pj_str_t* realm,
                     const pj_str_t* username, const pj_str_t* password);

// 0 when the request in `pkt` (decoded as `msg`) is authentic, else 370000 + a STUN code; for a
// request and when asked, the error response (challenge) is made in the pool.
pj_status_t stun_authenticate_request(const pj_uint8_t* pkt, pj_size_t pkt_len,
                                      const stun_message* msg, const stun_auth_cred* cred,
                                      pj_pool_t* pool, stun_message** p_response);

// 0 when the response's MESSAGE-INTEGRITY matches `key`; 370401 when it does not or is missing,
// 370001 when the header length cannot hold it.
pj_status_t stun_authenticate_response(const pj_uint8_t* pkt, pj_size_t pkt_len,
                                       const stun_message* msg, const pj_str_t* key);
