// The other logons of a user, as a super node lists them when it refuses a try login.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "node/LogonInfo.h"

namespace VYNFramework {

struct LogonList {
    bool parsed = false;  // the text parsed and held a "logon" array
    std::string printed;  // that array printed back as compact JSON ("[]" without one)
    // One zeroed record per array element; the complete elements (all seven keys) fill them in
    // order from the first, so that the records of skipped elements stay zero at the end.
    std::vector<LogonInfo> records;
};

// Reads the "logon" array of the JSON text of `length` bytes. Never fails: an unparsable text
// or one without the array gives an empty list.
LogonList parse_logons(const char* text, size_t length);

}  // namespace VYNFramework
