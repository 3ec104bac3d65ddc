// A pool and the engine's status texts for codec tests, and byte helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/init.h"
#include "pj/pool.h"
#include "pj/status.h"

class StunFixture : public ::testing::Test {
protected:
    // The order matters: the caching pool has to exist before a pool can be made from its factory.
    // Messages are allocated from pool_, so tests do not free them one by one.
    void SetUp() override {
        pj_init();
        ASSERT_EQ(errno_init(), PJ_SUCCESS);
        pj_caching_pool_init(&cp_, 0);
        pool_ = pj_pool_create(cp_.factory, "test", 4000, 4000);
    }
    // Teardown reverses the setup, with the pool going back before its factory is destroyed.
    void TearDown() override {
        pj_pool_release(pool_);
        pj_caching_pool_destroy(&cp_);
        pj_shutdown();
    }

    // The id equals the one Datagram writes, so packets from either source can be compared. Two
    // messages made here share it and are one transaction to a receiver.
    stun_message* NewMessage(unsigned type, pj_uint32_t magic = STUN_MAGIC) {
        static const pj_uint8_t kTsx[12] = {0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34,
                                            0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};
        stun_message* msg = nullptr;
        // EXPECT is used because ASSERT cannot return from a function with a result; on failure
        // the null pointer may reach the caller.
        EXPECT_EQ(stun_msg_create(pool_, type, magic, kTsx, &msg), PJ_SUCCESS);
        return msg;
    }

    std::vector<pj_uint8_t> Encode(stun_message* msg, const pj_str_t* key = nullptr) {
        std::vector<pj_uint8_t> out(1500);
        pj_size_t len = 0;
        EXPECT_EQ(stun_msg_encode(msg, out.data(), out.size(), 0, key, &len), PJ_SUCCESS);
        // The buffer starts at 1500 bytes and is cut to the encoded length, so size() is the
        // packet size.
        out.resize(len);
        return out;
    }

    pj_status_t Decode(const std::vector<pj_uint8_t>& pdu, stun_message** msg,
                       stun_message** response = nullptr, unsigned options = 0) {
        // With the default options the quick check is not requested, and the parsed length is not
        // reported.
        return stun_msg_decode(pool_, pdu.data(), pdu.size(), options, msg, nullptr, response);
    }

    pj_caching_pool cp_{};
    pj_pool_t* pool_ = nullptr;
};

inline std::string Hex(const std::vector<pj_uint8_t>& bytes, size_t from = 0) {
    std::string out;
    char two[3];
    // Starting at 20 skips the STUN header.
    for (size_t i = from; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

inline std::vector<pj_uint8_t> FromHex(const std::string& hex) {
    std::vector<pj_uint8_t> out;
    // Digits are taken in pairs, and a single digit left at the end is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<pj_uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A header of the dialect for a body of `body_hex`, with the given type.
inline std::vector<pj_uint8_t> Datagram(unsigned type, const std::string& body_hex,
                                        int length_field = -1) {
    std::vector<pj_uint8_t> body = FromHex(body_hex);
    // A negative value means the true body size. Other values are written as they are, so a test
    // can announce 40 bytes and supply 4.
    unsigned len =
        length_field < 0 ? static_cast<unsigned>(body.size()) : static_cast<unsigned>(length_field);
    std::vector<pj_uint8_t> pdu = FromHex("8348b449b7e7a701bc34d686fa87dfae");
    pdu.push_back(static_cast<pj_uint8_t>(type >> 8));
    pdu.push_back(static_cast<pj_uint8_t>(type));
    pdu.push_back(static_cast<pj_uint8_t>(len >> 8));
    pdu.push_back(static_cast<pj_uint8_t>(len));
    pdu.insert(pdu.end(), body.begin(), body.end());
    return pdu;
}
