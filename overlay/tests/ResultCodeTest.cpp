/*
 * Checks the text names of result codes, states and kinds against their numbers, with an empty
 * string for numbers outside a table, and the reverse lookup from address text.
 */
#include "ResultCode.h"

#include <gtest/gtest.h>

#include <string>

using namespace VYNFramework;

TEST(ResultCodeTable, NamesByValue) {
    EXPECT_STREQ(result_name(SUCCESS), "SUCCESS");
    EXPECT_STREQ(result_name(7), "SOCKET_ERROR");
    EXPECT_STREQ(result_name(PLEASE_WAIT), "PLEASE_WAIT");
    // The last code is 44 and counting starts at 0, hence 45 entries; adding a code means changing
    // both numbers.
    EXPECT_EQ(PLEASE_WAIT, 44);
    EXPECT_EQ(kResultCodeCount, 45);
}

TEST(ResultCodeTable, OutOfRangeValuesHaveEmptyNames) {
    // Takes the nearest values on both sides of 0 to 44, then far ones.
    for (int v : {-1, 45, 1000, INT32_MIN}) EXPECT_STREQ(result_name(v), "") << v;
    // State 7 still has a name, so 8 is the first without.
    EXPECT_STREQ(node_state_name(8), "");
    EXPECT_STREQ(init_state_name(4), "");
    EXPECT_STREQ(join_state_name(5), "");
    EXPECT_STREQ(timer_mode_name(2), "");
    EXPECT_STREQ(retransmit_mode_name(-1), "");
    EXPECT_STREQ(transport_name(5), "");
    EXPECT_STREQ(address_kind_name(4), "");
}

TEST(StateTables, Names) {
    EXPECT_STREQ(node_state_name(PCONNECTED), "PCONNECTED");
    EXPECT_STREQ(node_state_name(7), "PDISCONNECTED");
    EXPECT_STREQ(init_state_name(IS_UNINITIALIZING), "IS_UNINITIALIZING");
    EXPECT_STREQ(join_state_name(JS_LEAVING), "JS_LEAVING");
    EXPECT_STREQ(timer_mode_name(STEP), "STEP");
    EXPECT_STREQ(retransmit_mode_name(FLOOD), "FLOOD");
    EXPECT_STREQ(transport_name(3), "DTLS");
    EXPECT_STREQ(transport_name(4), "OTHER");
    EXPECT_STREQ(address_kind_name(1), "svrreflex");
}

TEST(AddressKind, FromTextIsExactAndCaseSensitive) {
    EXPECT_EQ(address_kind_from_text("relay"), RELAY);
    EXPECT_EQ(address_kind_from_text("host"), HOST);
    EXPECT_EQ(address_kind_from_text("peerreflex"), PEERREFLEX);
    // Unknown, empty and null texts all give -1, which no kind uses.
    EXPECT_EQ(address_kind_from_text("Relay"), -1);
    EXPECT_EQ(address_kind_from_text(""), -1);
    EXPECT_EQ(address_kind_from_text(nullptr), -1);
}
