/*
 * Checks how LookupValueFilter unpacks compressed JSON responses, drops values that were delivered
 * before, and hands out new addresses for sending. The fixture compresses a text, passes the block
 * to the filter, and records the log lines and the addresses given to the send callback. The
 * processed map belongs to the fixture and is shared with the filter, so tests can seed it, clear
 * it or inspect it. Several tests make calls in sequence because the outcome of a later response
 * depends on what earlier ones left in that map.
 */
#include "transaction/LookupValueFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ResultCode.h"
#include "src/sys/Compressor.h"

using VYNFramework::INVALID_PARAM;
using VYNFramework::LookupAddress;
using VYNFramework::LookupValueFilter;
using VYNFramework::RESOURCE_NOT_EXIST;
using VYNFramework::SUCCESS;

namespace {

std::string compressed(const std::string& text) {
    // The extra 400 bytes leave room for a short text whose compressed form is longer than the
    // text itself.
    std::string block(text.size() + 400, '\0');
    const int n = VYNFramework::Compressor::instance()->compress(
        text.data(), static_cast<int>(text.size()), block.data(), static_cast<int>(block.size()));
    // The block shrinks to the byte count that was returned; a negative count gives an empty block
    // rather than a huge size after the cast.
    block.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return block;
}

// {"resource":[{"value":"<v1>"},...]}
std::string resources(const std::vector<std::string>& values) {
    std::string text = R"({"resource":[)";
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i ? "," : "") + std::string(R"({"value":")") + values[i] + R"("})";
    }
    return text + "]}";
}

// A JSON value of exactly `size` characters.
std::string value_of_size(size_t size) {
    // The frame takes 27 characters (23 before the value, 4 after), so size must be at least 27 or
    // the unsigned subtraction wraps. A size of 5599 gives a value of 5572 letters.
    const std::string head = R"({"resource":[{"value":")";
    const std::string tail = R"("}]})";
    return head + std::string(size - head.size() - tail.size(), 'v') + tail;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty map and empty
// records.
class LookupValueFilterTest : public ::testing::Test {
protected:
    VYNFramework::LookupValue take(const std::string& text) {
        const std::string block = compressed(text);
        return filter.take_value(block.data(), static_cast<int>(block.size()));
    }
    // The callback records the address before it returns send_result, so sent counts attempts
    // while started in the result counts sends that returned 0.
    VYNFramework::LookupSends take_addresses(const std::string& text, int send_result = 0) {
        const std::string block = compressed(text);
        return filter.take_addresses(block.data(), static_cast<int>(block.size()),
                                     [&](const LookupAddress& a) {
                                         sent.push_back(a);
                                         return send_result;
                                     });
    }
    bool logged(const std::string& line) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& l) { return l.second == line; });
    }
    bool logged_containing(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& l) { return l.second.find(part) != std::string::npos; });
    }

    // Declared before filter, which is constructed with it: members are initialised in declaration
    // order and destroyed in reverse.
    VYNFramework::ProcessedValues processed;
    std::vector<std::pair<int, std::string>> lines;
    std::vector<LookupAddress> sent;
    LookupValueFilter filter{
        processed, [this](int level, const char* line) { lines.emplace_back(level, line); }};
};

}  // namespace

TEST_F(LookupValueFilterTest, NewValuesPassUnchangedAndAreRemembered) {
    // The odd spacing matters: getting it back shows that a response with nothing to remove is
    // returned as received, not written anew.
    const std::string text = R"({ "resource": [ {"value":"a"}, {"value":"b"} ] })";
    const std::string block = compressed(text);
    const auto value = filter.take_value(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(value.result, SUCCESS);
    EXPECT_FALSE(value.missed);
    EXPECT_EQ(value.text, text);
    EXPECT_EQ(processed.count("a"), 1u);
    EXPECT_EQ(processed.count("b"), 1u);
    EXPECT_TRUE(logged("After uncompress GetValue response string length change from " +
                       std::to_string(block.size()) + " to " + std::to_string(text.size())));
    EXPECT_TRUE(logged("After uncompress string " + text));
    EXPECT_TRUE(logged("Value a not processed before,will report it"));
}

TEST_F(LookupValueFilterTest, ValuesAnEarlierResponseDeliveredAreRemoved) {
    ASSERT_EQ(take(resources({"a", "b"})).result, SUCCESS);

    // With a and b known, b goes and c stays. Removing an element rewrites the JSON without its
    // spaces, while other members such as n are kept.
    const auto second = take(R"({"resource": [{"value":"b"}, {"value":"c"}], "n": 1})");
    EXPECT_EQ(second.result, SUCCESS);
    EXPECT_EQ(second.text, R"({"resource":[{"value":"c"}],"n":1})");
    EXPECT_TRUE(logged("Value b has been processed before,ignore it"));

    // Here c is known from the second response and a from the first, so nothing is left: the
    // result is RESOURCE_NOT_EXIST with empty text, and the map still holds a, b and c.
    const auto third = take(resources({"c", "a"}));
    EXPECT_EQ(third.result, RESOURCE_NOT_EXIST);
    EXPECT_EQ(third.text, "");
    EXPECT_EQ(processed.size(), 3u);
}

TEST_F(LookupValueFilterTest, RepeatsWithinOneResponseAreRemovedToo) {
    // The first a is remembered in time for the second one in the same list to count as a repeat.
    const auto value = take(resources({"a", "a"}));
    EXPECT_EQ(value.result, SUCCESS);
    EXPECT_EQ(value.text, resources({"a"}));
}

TEST_F(LookupValueFilterTest, ElementsWithoutATextValueStayAndNeverCountAsRepeated) {
    processed.emplace("a", timeval{});
    const auto value = take(R"({"resource":[{"value":"a"},{"x":1},{"value":5},"s"]})");
    EXPECT_EQ(value.result, SUCCESS);
    EXPECT_EQ(value.text, R"({"resource":[{"x":1},{"value":5},"s"]})");

    // A list with no text values at all still succeeds, unlike a list whose values were all
    // removed as repeats.
    const std::string only_others = R"({"resource":[{"x":1}]})";
    const auto unchanged = take(only_others);
    EXPECT_EQ(unchanged.result, SUCCESS);
    EXPECT_EQ(unchanged.text, only_others);
}

TEST_F(LookupValueFilterTest, AMissingResourceIsReportedWithItsSuperNode) {
    // A miss of 1 sets missed with a SUCCESS result, and the resource list beside it is not taken
    // in: a is not remembered.
    const auto missed = take(R"({"miss":1,"sn":"sn-7","resource":[{"value":"a"}]})");
    EXPECT_EQ(missed.result, SUCCESS);
    EXPECT_TRUE(missed.missed);
    EXPECT_TRUE(logged("Resource missed on sn-7"));
    EXPECT_TRUE(processed.empty());

    EXPECT_TRUE(take(R"({"miss":1})").missed);
    EXPECT_TRUE(logged("Resource missed on "));

    // The number 1 alone marks a miss. A 2 or the string "1" is handled as an ordinary response,
    // which here has no resource list.
    const auto other = take(R"({"miss":2,"sn":"sn-7"})");
    EXPECT_FALSE(other.missed);
    EXPECT_EQ(other.result, RESOURCE_NOT_EXIST);
    EXPECT_FALSE(take(R"({"miss":"1"})").missed);
}

TEST_F(LookupValueFilterTest, ValuesWithoutAResourceListAreRefused) {
    // Text that does not parse gives INVALID_PARAM; JSON that parses but holds no filled resource
    // array in a top-level object gives RESOURCE_NOT_EXIST.
    const std::pair<const char*, int> cases[] = {
        {R"({"resource":[{"value":"a"})", INVALID_PARAM},  // cut short
        {"not json", INVALID_PARAM},
        {R"({"key":"k"})", RESOURCE_NOT_EXIST},
        {R"({"resource":[]})", RESOURCE_NOT_EXIST},
        {R"({"resource":{"value":"a"}})", RESOURCE_NOT_EXIST},
        {R"([{"value":"a"}])", RESOURCE_NOT_EXIST},
    };
    for (const auto& [text, result] : cases) {
        const auto value = take(text);
        EXPECT_EQ(value.result, result) << text;
        EXPECT_EQ(value.text, "") << text;
    }
    EXPECT_TRUE(processed.empty());
}

TEST_F(LookupValueFilterTest, AValueLongerThanItsRoomIsDroppedWithALogLine) {
    const auto fits = take(value_of_size(LookupValueFilter::kValueRoom));
    EXPECT_EQ(fits.result, SUCCESS);
    EXPECT_EQ(fits.text.size(), 5599u);

    // Forgets the value that fitted, so that the emptiness check below speaks for the dropped one
    // alone.
    processed.clear();
    const auto dropped = take(value_of_size(LookupValueFilter::kValueRoom + 1));
    EXPECT_EQ(dropped.result, INVALID_PARAM);
    EXPECT_TRUE(processed.empty());
    EXPECT_TRUE(logged("Value of 5600 bytes dropped: more than 5599 bytes"));
}

TEST_F(LookupValueFilterTest, DamagedCompressedDataIsRefused) {
    const std::string block = compressed(resources({"a", "b", "c", "d", "e", "f"}));
    // Guards the edits below: a block under 4 bytes would make the substr length wrap.
    ASSERT_GT(block.size(), 12u);
    std::string truncated = block.substr(0, block.size() - 4);
    std::string wrong_size = block;
    // This text is 98 bytes long, below the 215 where the longer header begins, so the block size
    // sits in the single byte at index 1.
    wrong_size[1] = static_cast<char>(block.size() + 1);  // block size beyond the data
    std::string bad_level = block;
    bad_level[0] = static_cast<char>(bad_level[0] ^ 0x0C);

    for (const std::string* bytes : {&truncated, &wrong_size, &bad_level}) {
        // Cleared each round so that the log match belongs to the current block.
        lines.clear();
        const auto value = filter.take_value(bytes->data(), static_cast<int>(bytes->size()));
        EXPECT_EQ(value.result, INVALID_PARAM);
        EXPECT_TRUE(logged_containing("Value dropped: damaged compressed data"));
    }
    EXPECT_EQ(filter.take_value(nullptr, 10).result, INVALID_PARAM);
    EXPECT_EQ(filter.take_value(block.data(), 0).result, INVALID_PARAM);
    EXPECT_TRUE(processed.empty());
}

TEST_F(LookupValueFilterTest, CompressedValuesAreCarriedByLengthThroughTheResourceObject) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= 8; ++i)
        addresses.push_back("host:UDP:10.0.0." + std::to_string(i) + ":5060");
    // Eight entries of 34 characters, seven commas and the 15-character frame make 294 bytes.
    const std::string text = resources(addresses);  // over 215 bytes: a 9-byte header with zeros
    const std::string block = compressed(text);
    ASSERT_NE(block.find('\0'), std::string::npos);  // binary: a C text would end early
    VYNFramework::resourceobject resource;
    resource.clear();
    std::copy(block.begin(), block.end(), resource.sub25.text);
    resource.sub25.length = static_cast<int32_t>(block.size());
    resource.sub25.present = true;
    EXPECT_EQ(filter.take_value(resource).text, text);
}

TEST_F(LookupValueFilterTest, FilterValuesWorksOnPlainText) {
    // The old content shows that the output is replaced, not appended to.
    std::string out = "stale";
    EXPECT_EQ(filter.filter_values(resources({"a"}), out), SUCCESS);
    EXPECT_EQ(out, resources({"a"}));
    EXPECT_EQ(filter.filter_values(resources({"a"}), out), RESOURCE_NOT_EXIST);
    EXPECT_EQ(filter.filter_values("{", out), INVALID_PARAM);
}

TEST_F(LookupValueFilterTest, EachNewAddressIsSentOnceAcrossResponses) {
    // The part before the first colon (host or relay) does not change how ip and port are read,
    // and value keeps the whole text.
    const auto first =
        take_addresses(resources({"host:UDP:10.0.0.1:5060", "relay:UDP:198.51.100.2:6000"}));
    EXPECT_EQ(first.result, SUCCESS);
    EXPECT_EQ(first.started, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].ip, "10.0.0.1");
    EXPECT_EQ(sent[0].port, 5060);
    EXPECT_EQ(sent[0].value, "host:UDP:10.0.0.1:5060");
    EXPECT_EQ(sent[1].ip, "198.51.100.2");
    EXPECT_EQ(sent[1].port, 6000);

    const auto second = take_addresses(resources({"host:UDP:10.0.0.1:5060"}));
    EXPECT_EQ(second.started, 0);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_TRUE(logged("Address host:UDP:10.0.0.1:5060 already processed,ignore it"));
}

TEST_F(LookupValueFilterTest, ValuesThatNameNoAddressAreSkippedAndNotRemembered) {
    const std::string long_ip(100, '1');
    // In turn these lack a colon, a kind, an address or a port, then have a port above 65535, a
    // negative one, one with a trailing letter, and an IP text of 100 characters. The last entry
    // alone is sent and remembered.
    const auto sends = take_addresses(resources({
        "nocolon", ":UDP:10.0.0.1:5060", "host:", "host:UDP:10.0.0.1", "host:UDP:10.0.0.1:70000",
        "host:UDP:10.0.0.1:-5", "host:UDP:10.0.0.1:50x", "host:UDP:" + long_ip + ":1",
        "UDP:10.0.0.3:7000",  // no kind: the whole text is the address
    }));
    EXPECT_EQ(sends.started, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ip, "10.0.0.3");
    EXPECT_EQ(sent[0].port, 7000);
    EXPECT_EQ(processed.size(), 1u);
    EXPECT_TRUE(logged("Address host:UDP:" + long_ip + ":1 too long,ignore it"));
}

TEST_F(LookupValueFilterTest, AnAddressWhoseSendFailedIsStillRemembered) {
    // The callback returns 1, so the attempt is not counted as started, yet the address is in the
    // map and a later response naming it will not try it again.
    const auto sends = take_addresses(resources({"host:UDP:10.0.0.1:5060"}), 1);
    EXPECT_EQ(sends.started, 0);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(processed.count("host:UDP:10.0.0.1:5060"), 1u);
}

TEST_F(LookupValueFilterTest, AddressValuesThatGiveNoListReportWhy) {
    EXPECT_EQ(take_addresses("not json").result, INVALID_PARAM);
    // Elements without a text value do not help here, whereas take_value passes such a list
    // through with SUCCESS.
    EXPECT_EQ(take_addresses(R"({"resource":[{"x":1}]})").result, RESOURCE_NOT_EXIST);
    // Empty input also differs from take_value, which answers INVALID_PARAM for a null pointer or
    // a zero length.
    EXPECT_EQ(filter.take_addresses(nullptr, 0, [](const LookupAddress&) { return 0; }).result,
              RESOURCE_NOT_EXIST);
    const auto big = take_addresses(value_of_size(LookupValueFilter::kAddressValueRoom + 1));
    EXPECT_EQ(big.result, INVALID_PARAM);
    EXPECT_TRUE(logged("Value of 1400 bytes dropped: more than 1399 bytes"));
    EXPECT_TRUE(sent.empty());

    std::vector<std::string> values;
    // The static parser just lists the text values: a and b come out although neither names an
    // address, and no map is consulted.
    EXPECT_EQ(LookupValueFilter::parse_addresses(resources({"a", "b"}), values), SUCCESS);
    EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
}
