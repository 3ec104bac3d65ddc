/*
 * Tests the memory pools, the factory that owns them, and the text helpers that copy into a pool.
 * PoolTest gives each pool test its own factory, whose destruction also cleans up pools a test
 * leaves behind. The comparison test needs no pool.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "pj/pool.h"
#include "pj/string.h"

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { pj_caching_pool_init(&cp_, 0); }
    void TearDown() override { pj_caching_pool_destroy(&cp_); }
    pj_caching_pool cp_{};
};

TEST_F(PoolTest, GrowsAlignedAndNamesWithAddress) {
    // The %p in the name is replaced by an address, hence the expected start "sess0x".
    pj_pool_t* pool = pj_pool_create(cp_.factory, "sess%p", 64, 64);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(std::strncmp(pj_pool_getobjname(pool), "sess0x", 6), 0);
    void* big = pj_pool_alloc(pool, 1000);  // larger than the increment
    ASSERT_NE(big, nullptr);
    std::memset(big, 0xAB, 1000);
    // Requests of 3 bytes would soon give odd addresses unless the pool keeps every result on an
    // 8-byte boundary.
    for (int i = 0; i < 50; ++i) {
        void* p = pj_pool_alloc(pool, 3);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    }
    auto* z = static_cast<unsigned char*>(pj_pool_zalloc(pool, 40));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(z[i], 0);
    EXPECT_EQ(pj_pool_factory_count(cp_.factory), 1u);
    pj_pool_release(pool);
    EXPECT_EQ(pj_pool_factory_count(cp_.factory), 0u);
}

TEST_F(PoolTest, FixedPoolRefusesToGrowAndFactoryReleasesLeftovers) {
    // An increment of 0 forbids growth. All 32 bytes must be available to the caller, and the next
    // request must then fail.
    pj_pool_t* pool = pj_pool_create(cp_.factory, "fixed", 32, 0);
    EXPECT_NE(pj_pool_alloc(pool, 32), nullptr);
    EXPECT_EQ(pj_pool_alloc(pool, 8), nullptr);
    // The product of count and size does not fit in size_t, so the request must give null.
    EXPECT_EQ(pj_pool_calloc(pool, SIZE_MAX, 2), nullptr);
    pj_pool_t* growing = pj_pool_create(cp_.factory, "grow", 32, 32);
    EXPECT_EQ(pj_pool_alloc(growing, SIZE_MAX), nullptr);  // no wrap-around to a tiny block
    pj_pool_release(growing);
    pj_pool_create(cp_.factory, "left", 16, 16);  // released by the factory's destruction
}

TEST_F(PoolTest, CopiesKeepEmptyApartFromMissing) {
    pj_pool_t* pool = pj_pool_create(cp_.factory, "str", 128, 128);
    // An empty text has a pointer and length 0, a missing one has a null pointer; pj_strdup must
    // carry that difference into the copy.
    pj_str_t empty = pj_cstr(""), missing{nullptr, 0}, copy;
    pj_strdup(pool, &copy, &empty);
    EXPECT_TRUE(pj_str_present(&copy));
    EXPECT_EQ(copy.slen, 0);
    pj_strdup(pool, &copy, &missing);
    EXPECT_FALSE(pj_str_present(&copy));
    pj_strdup2(pool, &copy, "Realm");
    // Building the string from the bare pointer relies on the terminator that the copy adds.
    EXPECT_EQ(std::string(copy.ptr), "Realm");
    pj_pool_release(pool);
}

TEST(PjString, Compare) {
    pj_str_t a = pj_cstr("Example.ORG"), b = pj_cstr("example.org"), c = pj_cstr("example");
    // Byte-wise, 'E' (69) differs from 'e' (101) at the first position; ignoring case, all 11
    // characters agree.
    EXPECT_NE(pj_strcmp(&a, &b), 0);
    EXPECT_EQ(pj_stricmp(&a, &b), 0);
    EXPECT_GT(pj_stricmp(&b, &c), 0);
    EXPECT_LT(pj_strcmp2(&c, "example.org"), 0);
    EXPECT_EQ(pj_stricmp2(&a, "EXAMPLE.org"), 0);
}
