// The other-logon list of a super node's login refusal (JSON from the network): one record per
// array element, complete elements first, every text NUL-terminated within its field.
//
// Input: the JSON text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "transaction/LogonList.h"

using namespace VYNFramework;

namespace {

void check_text(const char* field, size_t size) {
    if (strnlen(field, size) >= size) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const LogonList list = parse_logons(reinterpret_cast<const char*>(data), size);
    if (!list.parsed && !list.records.empty()) abort();
    if (list.printed.empty()) abort();
    for (const LogonInfo& record : list.records) {
        check_text(record.name, sizeof record.name);
        check_text(record.local_ip, sizeof record.local_ip);
        check_text(record.public_ip, sizeof record.public_ip);
        check_text(record.domain, sizeof record.domain);
        check_text(record.isp, sizeof record.isp);
        for (unsigned char byte : record.reserved) {
            if (byte != 0) abort();
        }
    }
    return 0;
}
