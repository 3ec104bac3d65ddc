/*
 * Turns a JSON relay answer into lists of relay servers sorted by how near they are to the local
 * area and operator. Each item of the "resource" array gives an address and port in its value, and
 * a test address in its load information. A relay is added only when both name the same address. A
 * bad item is logged or passed over and the rest are still read.
 */
#include "services/RelayAnswer.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdlib>

#include "node/JsonText.h"

namespace VYNFramework {
namespace {

// Longer texts are refused, not cut, so a shortened address or name never gets into a relay.
constexpr size_t kRelayTextMax = 63;  // the 64-byte fields with their zero

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool dotted_ipv4(const std::string& text) {
    in_addr unused{};
    // 15 characters is the longest dotted form, four groups of three digits and three dots.
    // inet_pton needs somewhere to write, but only its verdict is used.
    return text.size() <= 15 && inet_pton(AF_INET, text.c_str(), &unused) == 1;
}

// "<prefix>:<ip>:<port>": the address after the first ':' followed by a digit, up to the next
// such ':'; the port after it.
bool split_relay_value(const std::string& value, std::string* ip, int* port) {
    size_t start = std::string::npos;
    for (size_t i = 0; i + 1 < value.size(); ++i) {
        // The digit test steps over colons inside the prefix: in "a:b:<ip>:80" the colon before b
        // is passed and the address starts after the second. Writing i + 1 < size also keeps an
        // empty value from wrapping below zero.
        if (value[i] == ':' && is_digit(value[i + 1])) {
            start = i + 1;
            break;
        }
    }
    if (start == std::string::npos) return false;
    for (size_t i = start; i + 1 < value.size(); ++i) {
        if (value[i] == ':' && is_digit(value[i + 1])) {
            *ip = value.substr(start, i - start);
            *port = std::atoi(value.c_str() + i + 1);
            return true;
        }
    }
    return false;
}

// "<ip>:<port>": the address from the first digit up to the first ':' after it.
bool split_test_address(const std::string& text, std::string* ip, int* port) {
    // Anything before the first digit is skipped, so "tcp <ip>:5201" gives the address and 5201. A
    // text with no digit, no colon after it or nothing behind the colon is refused.
    size_t start = 0;
    while (start < text.size() && !is_digit(text[start])) ++start;
    const size_t colon = text.find(':', start);
    if (start >= text.size() || colon == std::string::npos || colon + 1 >= text.size())
        return false;
    *ip = text.substr(start, colon - start);
    *port = std::atoi(text.c_str() + colon + 1);
    return true;
}

// The same-operator test comes first, so a relay and a local side that are both kIspOther count as
// the same operator, not as BGP. A DIANXIN relay seen from LIANTONG in the same area gives
// kSameAreaDiffOperator.
RelayKind kind_of(bool same_area, int relay_isp, int local_isp) {
    if (relay_isp == local_isp) return same_area ? kSameAreaSameOperator : kDiffAreaSameOperator;
    if (relay_isp == kIspOther) return same_area ? kSameAreaBGP : kDiffAreaBGP;
    return same_area ? kSameAreaDiffOperator : kDiffAreaDiffOperator;
}

// One item's load information; adds the relay when it is consistent.
void examine_load_info(const cJSON* item, const std::string& ip, int vyn_port,
                       const RelayLocation& local, RelayLists& out, Logger& log) {
    const cJSON* load = cJSON_GetObjectItemCaseSensitive(item, "load_info");
    if (!cJSON_IsObject(load)) {
        log.error("cJSON_GetObjectItem get load_info item error");
        return;
    }
    std::string test_text;
    if (!json_string(load, "iperfipport", &test_text)) {
        log.error("cJSON_GetObjectItem get iperfipport item error");
        return;
    }
    std::string test_ip;
    int test_port = 0;
    if (test_text.size() > kRelayTextMax || !split_test_address(test_text, &test_ip, &test_port)) {
        log.error("AnalyseIPerfStr error ");
        return;
    }
    // The measured address must be the relay's own, or the test port would belong to another host.
    if (test_ip != ip) {
        log.error("AnalyseIPerf error the szResponseIP=%s,strVYNIPAddress=%s", test_ip.c_str(),
                  ip.c_str());
        return;
    }
    std::string domain, isp;
    // Domain and isp are optional: a missing one is only logged and the relay is still added,
    // while one that is too long drops it.
    if (!json_string(load, "domain", &domain))
        log.debug("Get the domain for relay=%s error pDomainItem=NULL", ip.c_str());
    if (!json_string(load, "isp", &isp)) log.debug("cJSON_GetObjectItem for isp error");
    if (domain.size() > kRelayTextMax || isp.size() > kRelayTextMax) {
        log.error("relay %s skipped: domain or isp longer than %zu characters", ip.c_str(),
                  kRelayTextMax);
        return;
    }
    const int relay_isp = relay_isp_code(isp);
    auto relay = std::make_unique<RelayServer>(ip, domain, relay_isp, test_port, vyn_port);
    log.debug("Will Push RelayServer,IP=%s and nPort=%d,nVYNPort=%d,strDomain=%s,strISP=%s,"
              "strLocalArea=%s and new the relayServer(%p) in GetRelayServerCallBack",
              ip.c_str(), test_port, vyn_port, domain.c_str(), isp.c_str(), local.area.c_str(),
              static_cast<void*>(relay.get()));
    // The move empties the local pointer, so the log line above has to come first. Relays of one
    // kind keep the order of the answer.
    out[kind_of(domain == local.area, relay_isp, local.isp)].push_back(std::move(relay));
}

}  // namespace

// The match is exact and case-sensitive; any other text, an empty one included, becomes kIspOther.
int relay_isp_code(const std::string& isp) {
    if (isp == "LIANTONG") return kIspLiantong;
    if (isp == "DIANXIN") return kIspDianxin;
    return kIspOther;
}

// Returns 0 once one item's value splits into address and port, even if that relay is then
// dropped, so 0 does not promise a filled list. New relays are appended to what out already holds.
int ParseRelayAnswer(const char* text, size_t length, const RelayLocation& local, RelayLists& out,
                     Logger& log, bool* readable) {
    JsonDoc doc = parse_json(text, length);
    if (!doc) {
        log.error("cJSON_Parse Error: %s", "the answer is not JSON");
        return -1;
    }
    const cJSON* resource = cJSON_GetObjectItemCaseSensitive(doc.get(), "resource");
    if (!cJSON_IsArray(resource)) {
        log.error("pItem=NULL");
        return -1;
    }
    // Set only to true, never to false, so the caller must clear it beforehand. An empty array
    // gives readable true with result -1, which tells it from an answer that could not be read.
    if (readable != nullptr) *readable = true;
    int result = -1;
    int index = 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, resource) {
        std::string value;
        if (!cJSON_IsObject(item) || !json_string(item, "value", &value)) {
            log.error("Analyse error the szResponse is NULL.");
            // Skipped items count too, so the number in the log is the position in the array.
            ++index;
            continue;
        }
        log.debug("pValueItem %d value:%s", index++, value.c_str());
        std::string ip;
        int port = 0;
        if (value.size() > kRelayTextMax || !split_relay_value(value, &ip, &port)) continue;
        log.debug("The ResponseIp:%s,the ResponsePort:%d", ip.c_str(), port);
        result = 0;
        if (!dotted_ipv4(ip)) {
            log.error("relay address %s skipped: not a dotted IPv4 address", ip.c_str());
            continue;
        }
        examine_load_info(item, ip, port, local, out, log);
    }
    return result;
}

}  // namespace VYNFramework
