// The presence-server records of a value look-up answer (JSON from the network): every record
// read has an ip, a port 1..65535, an address that starts with its protocol and holds its ip,
// and no address twice.
//
// Input: the answer text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "log/Logger.h"
#include "services/UcsRecords.h"

using namespace VYNFramework;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Logger log("UCSProxyMgr");
    const std::vector<UcsRecord> records = read_ucs_records(reinterpret_cast<const char*>(data),
                                                            size, size % 2 ? "UCService" : "", log);
    std::set<std::string> addresses;
    for (const UcsRecord& record : records) {
        if (record.ip.empty() || record.port == 0) abort();
        if (record.address.rfind(record.protocol, 0) != 0) abort();
        if (record.address.find(record.ip) == std::string::npos) abort();
        if (!addresses.insert(record.address).second) abort();
    }
    return 0;
}
