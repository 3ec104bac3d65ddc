// RelayAnswer: reads one answer of a "MediaTraverser" fetch into relays sorted by kind.
#pragma once

#include <cstddef>
#include <string>

#include "log/Logger.h"
#include "services/RelayManager.h"

namespace VYNFramework {

// The client's own location, as the sorting sees it.
struct RelayLocation {
    std::string area;
    int isp = kIspOther;
};

// The operator code of an operator text: "LIANTONG" 0, "DIANXIN" 1, anything else 2.
int relay_isp_code(const std::string& isp);

// Parses the JSON answer {"resource":[{"value":"<prefix>:<ip>:<port>","load_info":
// {"iperfipport":"<ip>:<port>","domain":..,"isp":..}},..]} and appends one relay per usable item
// to the list of its kind in `out`. 0 when the value of at least one item could be split, else
// -1. Items are skipped (and logged) when the test address differs from the value's, when an
// address is not dotted IPv4 or when a text exceeds 63 characters. `readable`, when given, is set
// when the text is a JSON object with a "resource" array: an answer of the service, even one
// without a usable relay. Reads stay within `length`.
int ParseRelayAnswer(const char* text, size_t length, const RelayLocation& local, RelayLists& out,
                     Logger& log, bool* readable = nullptr);

}  // namespace VYNFramework
