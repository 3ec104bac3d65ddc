/*
 * Checks how a composer builds a JSON object from setter calls and prints it. Most tests fill a
 * composer, print it through one helper and compare the whole text, so the order of members and
 * the quoting of numbers are checked along with the values. The rest cover refused arguments,
 * printing into small buffers, removal, and nested composers, which write into their parent's
 * object and are deleted with it.
 */
#include "services/VYNValueComposer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ResultCode.h"

using VYNFramework::ValueComposer;
using VYNFramework::VYNValueComposer;

namespace {

// The size passed to print is the buffer's capacity going in and the number of bytes written
// coming out. The string is built from that count, not from a terminator, because print leaves the
// terminator out when the text does not fit.
std::string printed(ValueComposer& composer) {
    char buffer[1400];
    int size = sizeof buffer;
    if (composer.print(buffer, &size) == nullptr) return "<null>";
    return std::string(buffer, static_cast<size_t>(size));
}

}  // namespace

TEST(ValueComposer, NewComposerPrintsAnEmptyObject) {
    VYNValueComposer composer;
    EXPECT_EQ(printed(composer), "{}");
}

TEST(ValueComposer, MembersPrintCompactInOrderOfAddingAndNumbersAsDecimalText) {
    VYNValueComposer composer;
    composer.set_key("sip:10086", 9);
    composer.set_type("sip", 0);  // text setters ignore the length
    composer.set_sub_type("refresh", 7);
    composer.set_service_type("media", 5);
    composer.set_owner("10086", 5);
    composer.set_expires(3600);
    composer.set_value("UDP:10.0.0.7:5060", 17);
    // Numbers are stored as text, sign included, so -3 prints as "-3" in quotes.
    composer.set_service_load(-3);
    composer.set_outbound_bandwidth(2048);
    composer.set_cpu_usage(15);
    composer.set_mem_usage(40);
    composer.set_disk_usage(7);
    composer.set_domain("north", 5);
    composer.set_isp("telecom", 7);
    EXPECT_EQ(printed(composer),
              R"({"key":"sip:10086","type":"sip","sub_type":"refresh","service_type":"media",)"
              R"("owner":"10086","expires":"3600","value":"UDP:10.0.0.7:5060",)"
              R"("service_load":"-3","outbound_bandwidth":"2048","cpu_usage":"15",)"
              R"("mem_usage":"40","disk_usage":"7","domain":"north","isp":"telecom"})");
    EXPECT_EQ(composer.get_key(), "sip:10086");
    EXPECT_EQ(composer.get_type(), "sip");
    EXPECT_EQ(composer.get_value(), "UDP:10.0.0.7:5060");
    EXPECT_EQ(composer.get_owner(), "10086");
}

TEST(ValueComposer, ASecondMemberOfANameIsAppendedAndReadersSeeTheFirst) {
    VYNValueComposer composer;
    composer.set_key("first", 5);
    // The key setter appends without looking for an earlier member, while the owner setter leaves
    // an owner that already has text as it is. So both keys are printed but only "alice" as owner.
    composer.set_key("second", 6);
    composer.set_owner("alice", 5);
    composer.set_owner("bob", 3);
    EXPECT_EQ(printed(composer), R"({"key":"first","key":"second","owner":"alice"})");
    EXPECT_EQ(composer.get_key(), "first");
    EXPECT_EQ(composer.get_owner(), "alice");
    // A reader of an absent member gives an empty string.
    EXPECT_EQ(composer.get_type(), "");
    EXPECT_EQ(composer.get_value(), "");
}

TEST(ValueComposer, OwnerSetterFillsAnEmptyOwnerInPlace) {
    VYNValueComposer composer;
    // An empty text is still added as a member, unlike a null one. It fixes the owner's place
    // ahead of the key, and the later call fills that same member.
    composer.set_owner("", 0);
    composer.set_key("k", 1);
    composer.set_owner("10086", 5);
    EXPECT_EQ(printed(composer), R"({"owner":"10086","key":"k"})");
    EXPECT_EQ(composer.get_owner(), "10086");
}

TEST(ValueComposer, NullTextsAddNothing) {
    VYNValueComposer composer;
    composer.set_key(nullptr, 3);
    composer.set_owner(nullptr, 3);
    // Null is refused here even with a length of 0, which the text setters otherwise accept.
    composer.set_value(nullptr, 0);
    EXPECT_EQ(printed(composer), "{}");
}

TEST(ValueComposer, AddRefusesMissingTextsAndLengthsNotAboveZero) {
    struct Case {
        const char* name;
        int name_length;
        const char* value;
        int value_length;
    };
    // Each row breaks at least one rule: a null name, a null value, or a length of zero or less.
    // The last row has an empty name, but its length of 0 is already enough to refuse it.
    const Case refused[] = {
        {nullptr, 1, "v", 1}, {"n", 1, nullptr, 1}, {"n", 0, "v", 1},
        {"n", -1, "v", 1},    {"n", 1, "v", 0},     {"", 0, "v", 1},
    };
    VYNValueComposer composer;
    for (const Case& c : refused) {
        EXPECT_EQ(composer.add(c.name, c.name_length, c.value, c.value_length),
                  VYNFramework::INVALID_PARAM);
    }
    EXPECT_EQ(printed(composer), "{}");
    // Lengths are only checked: the texts go in up to their NUL.
    EXPECT_EQ(composer.add("name", 1, "value", 99), 0);
    EXPECT_EQ(printed(composer), R"({"name":"value"})");
}

TEST(ValueComposer, RemoveDeletesTheFirstMemberOfTheName) {
    VYNValueComposer composer;
    composer.set_key("a", 1);
    composer.set_type("t", 1);
    composer.set_key("b", 1);
    // Of the two "key" members only the one holding "a" goes; the type and the later "b" keep
    // their order.
    EXPECT_EQ(composer.remove("key", 3), 0);
    EXPECT_EQ(printed(composer), R"({"type":"t","key":"b"})");
    // Removing a name that is not there counts as success and changes nothing, while a null name
    // or a zero length is an error.
    EXPECT_EQ(composer.remove("absent", 6), 0);
    EXPECT_EQ(composer.remove(nullptr, 3), VYNFramework::INVALID_PARAM);
    EXPECT_EQ(composer.remove("type", 0), VYNFramework::INVALID_PARAM);
    EXPECT_EQ(printed(composer), R"({"type":"t","key":"b"})");
}

TEST(ValueComposer, PrintIntoASmallBufferCopiesExactlyItsSizeWithoutTerminator) {
    VYNValueComposer composer;
    composer.set_key("sip:10086", 9);  // {"key":"sip:10086"}
    char buffer[8];
    // The filling shows where writing stops. With a size of 5 the bytes {"key are copied, and the
    // sixth must still be x; a terminator would have replaced it.
    std::memset(buffer, 'x', sizeof buffer);
    int size = 5;
    ASSERT_EQ(composer.print(buffer, &size), buffer);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::string(buffer, 6), std::string(R"({"key)") + "x");
}

TEST(ValueComposer, PrintRefusesMissingBufferOrSize) {
    VYNValueComposer composer;
    char buffer[16];
    // Valid on its own, so the first refusal can only come from the null buffer.
    int size = sizeof buffer;
    int zero = 0;
    int negative = -4;
    EXPECT_EQ(composer.print(nullptr, &size), nullptr);
    EXPECT_EQ(composer.print(buffer, nullptr), nullptr);
    EXPECT_EQ(composer.print(buffer, &zero), nullptr);
    EXPECT_EQ(composer.print(buffer, &negative), nullptr);
    // A refused call leaves the caller's size as it was.
    EXPECT_EQ(zero, 0);
}

TEST(ValueComposer, FromIsANestedObjectWrittenOnce) {
    VYNValueComposer composer;
    composer.set_key("k", 1);
    composer.set_from("svrreflex", 9, "UDP", 3, "203.0.113.9", 11, 40012);
    // The object already has a "from", so this whole call is ignored; it neither appends a second
    // one nor changes fields of the first.
    composer.set_from("host", 4, "TCP", 3, "10.0.0.1", 8, 1);
    EXPECT_EQ(
        printed(composer),
        R"({"key":"k","from":{"tt":"svrreflex","ht":"UDP","ip":"203.0.113.9","port":"40012"}})");
}

TEST(ValueComposer, FromNeedsBothKindTexts) {
    VYNValueComposer composer;
    composer.set_from(nullptr, 4, "UDP", 3, "10.0.0.1", 8, 1);
    composer.set_from("host", 4, nullptr, 3, "10.0.0.1", 8, 1);
    // A length of 0 refuses the call just as a null does. No half-filled "from" may stay behind,
    // which the empty object at the end confirms.
    composer.set_from("host", 0, "UDP", 3, "10.0.0.1", 8, 1);
    composer.set_from("host", 4, "UDP", 0, "10.0.0.1", 8, 1);
    EXPECT_EQ(printed(composer), "{}");
}

TEST(ValueComposer, NestedComposersAreMadeOncePerNameAndFillTheParent) {
    VYNValueComposer composer;
    EXPECT_EQ(composer.nested(nullptr, 1), nullptr);
    // A refused call does not take the name, so the next call with a valid length still succeeds.
    EXPECT_EQ(composer.nested("load_info", 0), nullptr);
    // The length is only checked for being above zero: 1 is passed for a nine-letter name, and the
    // full name is printed.
    ValueComposer* load = composer.nested("load_info", 1);
    ASSERT_NE(load, nullptr);
    // Asking again for a name in use gives null, not the existing composer, so callers must keep
    // the first pointer.
    EXPECT_EQ(composer.nested("load_info", 1), nullptr);
    // Members set after nesting still show up in the parent's text, because the nested composer
    // fills an object that is already part of the parent's tree.
    load->set_domain("north", 5);
    ValueComposer* inner = load->nested("inner", 1);
    ASSERT_NE(inner, nullptr);
    inner->set_isp("telecom", 7);
    EXPECT_EQ(printed(composer), R"({"load_info":{"domain":"north","inner":{"isp":"telecom"}}})");
    EXPECT_EQ(printed(*load), R"({"domain":"north","inner":{"isp":"telecom"}})");
}

// Run under ASan: the tree and every nested composer go with the top-level composer.
TEST(ValueComposer, DeletingTheTopLevelComposerDeletesItsNestedOnes) {
    // Held through the base type, so the reset also depends on the base class having a virtual
    // destructor.
    std::unique_ptr<ValueComposer> composer(new VYNValueComposer());
    composer->set_from("host", 4, "UDP", 3, "10.0.0.1", 8, 5060);
    composer->nested("load_info", 1)->nested("inner", 1)->set_isp("x", 1);
    composer.reset();
}

TEST(ValueComposer, RemovingANestedMemberDeletesItsComposerAndFreesTheName) {
    VYNValueComposer composer;
    composer.set_from("host", 4, "UDP", 3, "10.0.0.1", 8, 5060);
    // Without this removal the second set_from would be ignored, since "from" is written only once
    // while it exists.
    EXPECT_EQ(composer.remove("from", 4), 0);
    EXPECT_EQ(printed(composer), "{}");
    composer.set_from("relay", 5, "UDP", 3, "10.0.0.2", 8, 6000);
    EXPECT_EQ(printed(composer),
              R"({"from":{"tt":"relay","ht":"UDP","ip":"10.0.0.2","port":"6000"}})");
}
