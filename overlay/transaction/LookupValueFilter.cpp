/*
 * Turns the compressed value of a lookup response into text or addresses that the same lookup has
 * not handled before. Both paths unpack into a stack buffer and parse the JSON; take_value then
 * filters the "resource" array, while take_addresses splits each value and passes it to the send
 * function. They share the caller's processed map, which remembers values across responses and
 * must outlive the filter. Because entries are added as values are met, a repeat inside one
 * response is dropped just like one from an earlier response.
 */
#include "transaction/LookupValueFilter.h"

#include <cJSON.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ResultCode.h"
#include "log/Log.h"
#include "platform/quicklz/BlockHeader.h"
#include "src/sys/Compressor.h"
#include "src/sys/TimeOfDay.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

constexpr int kWarning = 3;
constexpr int kDebug = 9;

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// `text[length]` must be readable (a NUL), so that the parser never meets the end unguarded.
Json parse(const char* text, size_t length) {
    return Json(cJSON_ParseWithLength(text, length), &cJSON_Delete);
}

int collect_values(const char* text, size_t length, std::vector<std::string>& values) {
    const Json root = parse(text, length);
    if (!root) return INVALID_PARAM;
    const cJSON* list = cJSON_GetObjectItem(root.get(), "resource");
    if (!cJSON_IsArray(list)) return RESOURCE_NOT_EXIST;
    // Elements without a string "value" are skipped, and a list made up of such elements counts as
    // no resource.
    for (const cJSON* element = list->child; element != nullptr; element = element->next) {
        const cJSON* value = cJSON_GetObjectItem(element, "value");
        if (cJSON_IsString(value)) values.emplace_back(value->valuestring);
    }
    return values.empty() ? RESOURCE_NOT_EXIST : SUCCESS;
}

// A decimal port of 0 to 65535.
bool parse_port(const std::string& text, uint16_t& port) {
    // Five characters at most keep the number at 99999 or less, so strtoul cannot overflow.
    if (text.empty() || text.size() > 5) return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul would accept leading blanks and a sign, so the first character must be a digit:
    // "+80" and " 80" are refused, as are "80x" and "65536".
    if (*end != '\0' || text[0] < '0' || text[0] > '9' || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

LookupValueFilter::LookupValueFilter(ProcessedValues& processed, LogSink log)
    : m_processed(processed), m_log(std::move(log)) {}

LookupValue LookupValueFilter::take_value(const resourceobject& resource) {
    return take_value(resource.sub25.text, resource.sub25.length);
}

LookupValue LookupValueFilter::take_value(const char* compressed, int length) {
    LookupValue value;
    // The extra byte is for the NUL that unpack writes after up to kValueRoom bytes.
    char text[kValueRoom + 1];
    const int n = unpack(compressed, length, text, kValueRoom);
    if (n < 0) {
        value.result = INVALID_PARAM;
        return value;
    }
    log(kDebug, "After uncompress GetValue response string length change from %d to %d", length, n);
    log(kDebug, "After uncompress string %s", text);
    const Json root = parse(text, static_cast<size_t>(n));
    if (!root) {
        value.result = INVALID_PARAM;
    } else if (reports_missing(root.get())) {
        value.missed = true;
    } else {
        value.result = filter(root.get(), text, static_cast<size_t>(n), value.text);
    }
    return value;
}

LookupSends LookupValueFilter::take_addresses(const resourceobject& resource,
                                              const SendFunction& send) {
    return take_addresses(resource.sub25.text, resource.sub25.length, send);
}

LookupSends LookupValueFilter::take_addresses(const char* compressed, int length,
                                              const SendFunction& send) {
    LookupSends sends;
    // An absent value is reported as a missing resource here; take_value has no such test and
    // leaves the case to unpack.
    if (compressed == nullptr || length <= 0) {
        sends.result = RESOURCE_NOT_EXIST;
        return sends;
    }
    char text[kAddressValueRoom + 1];
    const int n = unpack(compressed, length, text, kAddressValueRoom);
    if (n < 0) {
        sends.result = INVALID_PARAM;
        return sends;
    }
    log(kDebug, "After un-compress get value response string length change from %d to %d", length,
        n);
    std::vector<std::string> values;
    sends.result = collect_values(text, static_cast<size_t>(n), values);
    for (const std::string& value : values) {
        if (m_processed.count(value) != 0) {
            log(kDebug, "Address %s already processed,ignore it", value.c_str());
            continue;
        }
        LookupAddress address;
        // A value that names no address is not remembered, so it is examined again if a later
        // response repeats it.
        if (!split(value, address)) continue;
        if (send(address) == 0) ++sends.started;
        remember(value);
    }
    return sends;
}

int LookupValueFilter::filter_values(const std::string& text, std::string& out) {
    const Json root = parse(text.c_str(), text.size());
    if (!root) return INVALID_PARAM;
    return filter(root.get(), text.data(), text.size(), out);
}

int LookupValueFilter::parse_addresses(const std::string& text, std::vector<std::string>& values) {
    return collect_values(text.c_str(), text.size(), values);
}

int LookupValueFilter::unpack(const char* compressed, int length, char* out, int room) {
    quicklz::BlockHeader header;
    // The size stated in the header is checked first so that an oversized block gets its own log
    // line: with a room of 1399, one stating 1400 is dropped here. A header that cannot be read is
    // left for decompress to judge.
    if (compressed != nullptr && length > 0 &&
        header.read(reinterpret_cast<const uint8_t*>(compressed), static_cast<size_t>(length)) &&
        header.original_size > static_cast<size_t>(room)) {
        log(kWarning, "Value of %zu bytes dropped: more than %d bytes", header.original_size, room);
        return -1;
    }
    const int n = Compressor::instance()->decompress(compressed, length, out, room);
    if (n < 0) {
        log(kWarning, "Value dropped: damaged compressed data of %d bytes", length);
        return -1;
    }
    // Relies on n being at most `room`, as `out` has room + 1 bytes.
    out[n] = '\0';
    return n;
}

bool LookupValueFilter::reports_missing(const cJSON* root) {
    const cJSON* miss = cJSON_GetObjectItem(root, "miss");
    // Only the number 1 counts; "miss": "1" or "miss": true does not.
    if (!cJSON_IsObject(root) || !cJSON_IsNumber(miss) || miss->valuedouble != 1) return false;
    const cJSON* sn = cJSON_GetObjectItem(root, "sn");
    log(kDebug, "Resource missed on %s", cJSON_IsString(sn) ? sn->valuestring : "");
    return true;
}

// Repeats are collected first and removed after the walk, because deleting an element during it
// would destroy the `next` pointer the loop needs. With an empty map, the values a, b, a give one
// repeat and leave a, b. Elements without a string value are counted but kept.
int LookupValueFilter::filter(cJSON* root, const char* text, size_t length, std::string& out) {
    cJSON* list = cJSON_GetObjectItem(root, "resource");
    if (!cJSON_IsArray(list) || list->child == nullptr) return RESOURCE_NOT_EXIST;
    std::vector<cJSON*> repeated;
    size_t count = 0;
    for (cJSON* element = list->child; element != nullptr; element = element->next, ++count) {
        const cJSON* value = cJSON_GetObjectItem(element, "value");
        if (!cJSON_IsString(value)) continue;
        if (m_processed.count(value->valuestring) != 0) {
            repeated.push_back(element);
            log(kDebug, "Value %s has been processed before,ignore it", value->valuestring);
        } else {
            remember(value->valuestring);
            log(kDebug, "Value %s not processed before,will report it", value->valuestring);
        }
    }
    // The list has at least one element, so equality means that every element was a repeat.
    if (repeated.size() == count) return RESOURCE_NOT_EXIST;
    if (repeated.empty()) {
        out.assign(text, length);
        return SUCCESS;
    }
    // Detaching only unlinks the element; cJSON_Delete then frees it.
    for (cJSON* element : repeated) cJSON_Delete(cJSON_DetachItemViaPointer(list, element));
    char* printed = cJSON_PrintUnformatted(root);
    if (printed == nullptr) return INVALID_PARAM;
    out = printed;
    cJSON_free(printed);
    return SUCCESS;
}

// The prefix before the first colon is cut off only if it is a known address kind; otherwise the
// whole text is split. On false, `address` may be partly filled and must be dropped.
bool LookupValueFilter::split(const std::string& value, LookupAddress& address) {
    const size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return false;
    const bool has_kind = address_kind_from_text(value.substr(0, colon).c_str()) >= 0;
    const std::string text = has_kind ? value.substr(colon + 1) : value;
    if (text.size() > kAddressTextRoom) {
        log(kWarning, "Address %s too long,ignore it", value.c_str());
        return false;
    }
    std::string protocol, port;
    Transport::split_address(text.c_str(), &address.ip, &port, &protocol);
    if (address.ip.empty() || !parse_port(port, address.port)) return false;
    // Keeps the full text, including any kind prefix, since that is the key used in the processed
    // map.
    address.value = value;
    return true;
}

void LookupValueFilter::remember(const std::string& value) {
    timeval now{};
    vyn_gettimeofday(&now);
    // emplace leaves an existing entry alone, so the time of the first sighting is kept.
    m_processed.emplace(value, now);
}

void LookupValueFilter::log(int level, const char* format, ...) {
    if (!m_log || !log_core().admits(level)) return;
    // Longer lines are cut to this size. The buffer ends with the call, so a sink that keeps the
    // line has to copy it.
    char line[LogCore::kMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_log(level, line);
}

}  // namespace VYNFramework
