/*
 * Wraps jsoncpp so that typed reads fail softly. The readers by key go through JsonMember, which
 * treats absent and null alike, and then test the type before converting, so jsoncpp's throwing
 * conversions are not reached. The integer readers share TruncatedNumber and differ in range and
 * in the final cut. Writer and reader settings are built once, on first use. ReadDecimal and
 * DecimalStatus work on plain text instead of JSON values.
 */
#include "biz/Tools/JsonText.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

const Json::StreamWriterBuilder& CompactWriter() {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["emitUTF8"] = true;
        b["precision"] = 16;
        return b;
    }();
    return builder;
}

bool TruncatedNumber(const Json::Value& v, double low, double high, int64_t& out) {
    // jsoncpp also counts a whole double such as 3.0 as an Int64, so the code below handles
    // fractions and values outside that range.
    if (v.isInt64()) {
        int64_t i = v.asInt64();
        // The comparison is made in double: INT64_MAX rounds up to 2^63, which exceeds the 64-bit
        // limit, and is refused.
        if (static_cast<double>(i) < low || static_cast<double>(i) > high) return false;
        out = i;
        return true;
    }
    if (!v.isDouble() && !v.isUInt64()) return false;
    // Truncating before the range test lets 2147483647.9 pass as the int32 maximum.
    double d = std::trunc(v.asDouble());
    // Written as a negated "inside" test so that NaN is refused too; the cast below is defined
    // only for values in range.
    if (!(d >= low && d <= high)) return false;
    out = static_cast<int64_t>(d);
    return true;
}

}  // namespace

std::string WriteJsonText(const Json::Value& value) {
    // Only the outermost value is tested here; empty containers nested inside it are left to the
    // writer.
    bool empty = (value.isObject() || value.isArray()) && value.empty();
    std::string text = empty ? std::string("null") : Json::writeString(CompactWriter(), value);
    text += '\n';
    return text;
}

bool ParseJsonText(std::string_view text, Json::Value& out) {
    static const Json::CharReaderBuilder builder = [] {
        Json::CharReaderBuilder b;
        b["stackLimit"] = 200;
        b["collectComments"] = false;
        return b;
    }();
    // jsoncpp throws when the nesting exceeds stackLimit; that becomes false with out cleared. An
    // ordinary syntax error returns false without this clearing, so out must not be used after a
    // false result.
    try {
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        return reader->parse(text.data(), text.data() + text.size(), &out, nullptr);
    } catch (...) {
        out = Json::Value();
        return false;
    }
}

const Json::Value* JsonMember(const Json::Value& value, const char* key) {
    // jsoncpp's find raises an error on a string, number or array, hence this test first. The
    // pointer returned leads into value and lasts only while value is alive and unchanged.
    if (!value.isObject()) return nullptr;
    const Json::Value* member = value.find(key, key + std::char_traits<char>::length(key));
    if (!member || member->isNull()) return nullptr;
    return member;
}

const Json::Value* JsonArray(const Json::Value& value, const char* key) {
    const Json::Value* member = JsonMember(value, key);
    return member && member->isArray() ? member : nullptr;
}

const Json::Value* JsonObject(const Json::Value& value, const char* key) {
    const Json::Value* member = JsonMember(value, key);
    return member && member->isObject() ? member : nullptr;
}

bool JsonTextOf(const Json::Value& value, std::string& out) {
    if (value.isString()) {
        out = value.asString();
        return true;
    }
    if (value.isBool()) {
        out = value.asBool() ? "true" : "false";
        return true;
    }
    // Numbers end here as well: they are not turned into text.
    return false;
}

bool JsonReadText(const Json::Value& value, const char* key, std::string& out) {
    const Json::Value* member = JsonMember(value, key);
    return member && JsonTextOf(*member, out);
}

bool JsonReadInt64(const Json::Value& value, const char* key, int64_t& out) {
    const Json::Value* member = JsonMember(value, key);
    if (!member) return false;
    // The largest doubles below 2^63 in magnitude.
    return TruncatedNumber(*member, -9223372036854774784.0, 9223372036854774784.0, out);
}

bool JsonReadInt32(const Json::Value& value, const char* key, int32_t& out) {
    const Json::Value* member = JsonMember(value, key);
    // The number goes into a wide local first, so out keeps its old value when the read fails.
    int64_t wide = 0;
    if (!member || !TruncatedNumber(*member, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max(), wide))
        return false;
    out = static_cast<int32_t>(wide);
    return true;
}

bool JsonReadCut32(const Json::Value& value, const char* key, int32_t& out) {
    int64_t wide = 0;
    if (!JsonReadInt64(value, key, wide)) return false;
    // Keeps the low 32 bits: 4294967297 becomes 1, and 3000000000 becomes -1294967296.
    out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
    return true;
}

bool ReadDecimal(std::string_view text, int32_t& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps the next multiplication far from overflow. The cap is
        // 2^31, one above the int32 maximum, so that "-2147483648" survives negation; positive
        // values are lowered by the clamp after the loop.
        if (value > (int64_t{1} << 31)) value = int64_t{1} << 31;  // saturate
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    out = static_cast<int32_t>(value);
    return true;
}

int32_t DecimalStatus(std::string_view text) {
    int32_t value = -1;
    // The text "-1" gives the same answer as a text without digits.
    return ReadDecimal(text, value) ? value : -1;
}
