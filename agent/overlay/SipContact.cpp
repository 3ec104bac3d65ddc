/*
 * Writes a contact into the JSON record that gets published and reads contacts back out of record
 * values. The two directions meet in the "relay:udp:CONTACT" value: ContactRecord puts the prefix
 * on, and ParseSipContact takes it off by counting colons from the end. IsCalleeContact tests
 * whether a contact is well formed and belongs to one given number. The functions share no state.
 */
#include "agent/overlay/SipContact.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace morvik {
namespace {

bool AllDigits(const std::string& text, size_t maxLength) {
    return !text.empty() && text.size() <= maxLength &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string ContactRecord(const std::string& key, const std::string& type, int expires,
                          const std::string& localIp, int localPort, const std::string& contact) {
    return "{\"key\":\"" + key + "\",\"type\":\"" + type +
           "\",\"sub_type\":\"new\",\"service_type\":\"client\",\"owner\":\"quorvia\","
           "\"expires\":\"" +
           std::to_string(expires) + "\",\"from\":{\"tt\":\"host\",\"ht\":\"udp\",\"ip\":\"" +
           localIp + "\",\"port\":\"" + std::to_string(localPort) +
           "\"},\"load_info\":{\"service_load\":\"0\",\"outbound_bandwidth\":\"0\","
           "\"cpu_usage\":\"0\",\"mem_usage\":\"0\",\"disk_usage\":\"0\",\"isp\":\"0\","
           "\"domain\":\"0\"},\"value\":\"relay:udp:" +
           contact + "\"}";
}

std::string ParseSipContact(const std::string& value) {
    size_t last = value.rfind(':');
    // A colon at index 0 must stop here: last - 1 would wrap round and the second search would
    // cover the whole text again.
    if (last == std::string::npos || last == 0) return value;
    size_t before = value.rfind(':', last - 1);
    return before == std::string::npos ? value : value.substr(before + 1);
}

bool IsCalleeContact(const std::string& contact, const std::string& number) {
    size_t at = contact.find('@');
    size_t colon = contact.rfind(':');
    // The colon has to follow the '@', or the host length computed below would wrap.
    if (at == std::string::npos || colon == std::string::npos || colon < at) return false;
    std::string user = contact.substr(0, at);
    std::string host = contact.substr(at + 1, colon - at - 1);
    std::string port = contact.substr(colon + 1);
    // Five digits at most keep strtol far from overflow; 99999 gets through here and fails the
    // range test below.
    if (!AllDigits(user, 64) || user != number || !AllDigits(port, 5)) return false;
    long portValue = std::strtol(port.c_str(), nullptr, 10);
    in_addr address{};
    return portValue >= 1 && portValue <= 65535 && inet_pton(AF_INET, host.c_str(), &address) == 1;
}

}  // namespace morvik
