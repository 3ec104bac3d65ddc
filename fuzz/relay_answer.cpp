// The relay discovery's reading of a "MediaTraverser" answer (JSON from the value store): every
// relay taken has a dotted IPv4 address and texts that fit their 64-byte fields.
//
// Input: the answer's text.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "services/RelayAnswer.h"

using namespace VYNFramework;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Logger log("RelayAnswerFuzz");
    RelayLists lists;
    ParseRelayAnswer(reinterpret_cast<const char*>(data), size, {"north", kIspDianxin}, lists, log);
    for (const auto& list : lists) {
        for (const auto& relay : list) {
            const iRelayServer& r = relay->info();
            if (strnlen(r.szIP, sizeof r.szIP) >= sizeof r.szIP) abort();
            if (strnlen(r.szDomain, sizeof r.szDomain) >= sizeof r.szDomain) abort();
            in_addr address{};
            if (inet_pton(AF_INET, r.szIP, &address) != 1) abort();
        }
    }
    return 0;
}
