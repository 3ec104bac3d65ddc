/*
 * Checks which text pj_strerror gives for each kind of code, and how long registered services
 * last. The steps build on one another: the range registered after pj_init is used until
 * pj_shutdown removes it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "pj/init.h"
#include "pj/status.h"

namespace {

// Follows the contract of a text service: it reports the length actually written. "own 400099" has
// 10 characters, so with size 5 the length becomes 4.
pj_str_t own_range_text(pj_status_t status, char* buf, pj_size_t size) {
    int n = std::snprintf(buf, size, "own %d", status);
    if (static_cast<pj_size_t>(n) >= size) n = static_cast<int>(size - 1);
    return pj_str_t{buf, n};
}

// size may be smaller than buf to test cutting, but must not exceed its 200 bytes.
std::string TextOf(pj_status_t status, pj_size_t size = 80) {
    char buf[200];
    pj_str_t s = pj_strerror(status, buf, size);
    return std::string(s.ptr, static_cast<size_t>(s.slen));
}

}  // namespace

TEST(Status, TextsOfOwnSystemRegisteredAndUnknownCodes) {
    EXPECT_EQ(TextOf(0), "Success");
    EXPECT_EQ(TextOf(PJ_EINVAL), "Invalid argument (PJ_EINVAL)");
    EXPECT_EQ(TextOf(pj_status_from_os(ECONNREFUSED)), "Connection refused");
    EXPECT_EQ(TextOf(999), "Unknown error 999");
    ASSERT_EQ(pj_init(), PJ_SUCCESS);
    ASSERT_EQ(pj_register_strerror(400000, 100, own_range_text), PJ_SUCCESS);
    EXPECT_EQ(pj_register_strerror(400000, 100, own_range_text), PJ_SUCCESS);
    EXPECT_EQ(pj_register_strerror(400050, 100, own_range_text), PJ_EEXISTS);
    // 400099 is the last code of the 100 registered; 400100 is just past the end.
    EXPECT_EQ(TextOf(400099), "own 400099");
    EXPECT_EQ(TextOf(400100), "Unknown error 400100");
    EXPECT_EQ(TextOf(400099, 5), "own ");  // cut to the buffer
    EXPECT_EQ(pjlib_util_init(), PJ_SUCCESS);
    EXPECT_EQ(TextOf(320005), "Unknown pjlib-util error 320005");
    EXPECT_STREQ(pj_get_version(), "1.0");
    pj_shutdown();
    EXPECT_EQ(TextOf(400099), "Unknown error 400099");
}
