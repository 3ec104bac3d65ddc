// Fuzzes the decoder of pellam's STUN dialect: check, decode, and for what decodes, the dump,
// the integrity checks and encoding again.
#include <cstddef>
#include <cstdint>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_auth.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "nat/p2p/pjnath/stun_msg_dump.h"
#include "pj/pool.h"
#include "pj/string.h"

namespace {

// The caching pool and the error registration are set up once, on the first call, and kept for the
// life of the process. Each input then takes its own pool from this factory.
pj_caching_pool* Factory() {
    static pj_caching_pool* cp = [] {
        auto* c = new pj_caching_pool{};
        pj_caching_pool_init(c, 0);
        errno_init();
        return c;
    }();
    return cp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pj_pool_t* pool = pj_pool_create(Factory()->factory, "fuzz", 4000, 4000);
    // The result is ignored on purpose of coverage: the decoder below also runs on input that the
    // check refuses.
    stun_msg_check(data, size, STUN_IS_DATAGRAM);
    stun_message *msg = nullptr, *response = nullptr;
    pj_size_t parsed = 0;
    if (stun_msg_decode(pool, data, size, 0, &msg, &parsed, &response) == PJ_SUCCESS) {
        char line[1500];
        stun_msg_dump(msg, line, sizeof line, nullptr);
        stun_auth_valid_for_msg(msg);
        stun_auth_cred cred{};
        cred.type = STUN_AUTH_CRED_STATIC;
        // The parity of the input size picks the realm, so both forms are reached without spending
        // an input byte: size 21 sets a realm, size 20 leaves it empty.
        cred.static_cred.realm = pj_cstr(size % 2 ? "example.org" : "");
        cred.static_cred.username = pj_cstr("evtj:h6vY");
        cred.static_cred.data = pj_cstr("VOkJxbRl1RmTxUk/WvJxBt");
        stun_message* challenge = nullptr;
        stun_authenticate_request(data, size, msg, &cred, pool, &challenge);
        pj_str_t key = pj_cstr("");
        stun_authenticate_response(data, size, msg, &key);
        // Both writers below share this buffer and are given its size as their limit. The output
        // is not read back.
        pj_uint8_t out[1500];
        pj_size_t len = 0;
        stun_msg_encode(msg, out, sizeof out, 0, &key, &len);
        stun_msg_copy_data(msg, out, sizeof out, 0, nullptr, &len);
    }
    // Tested outside the success branch, so a response that the decoder hands back along with a
    // failure is encoded too.
    if (response != nullptr) {
        pj_uint8_t out[1500];
        pj_size_t len = 0;
        stun_msg_encode(response, out, sizeof out, 0, nullptr, &len);
    }
    // The one exit for every path, which gives back the pool handed to the decoder and the request
    // check.
    pj_pool_release(pool);
    return 0;
}
