// UpLoadBandFile: the upload-bandwidth record in the host-cache file ("HOSTCACHE" by default):
// five little-endian int32 at byte offset 340. Every access holds the overlay client's host-cache
// lock (a lock of our own without a client).
#pragma once

#include <cstdint>
#include <string>

#include "comlib/Mutex.h"

namespace VYNFramework {

struct UpLoadBandRecord {
    int32_t m_nLastDetectTime = 0;  // epoch seconds of the last measurement; 0 never
    int32_t m_nInterval = 0;        // days between two measurements
    int32_t m_nCurrentBand = 0;     // K measured last
    int32_t m_nMaxUpLoadBand = 0;   // largest K known then
    int32_t m_nDetectCount = 0;     // relays tested in one measurement
};
static_assert(sizeof(UpLoadBandRecord) == 20, "the record's bytes in the file");

class UpLoadBandFile {
public:
    static constexpr long kRecordOffset = 340;

    // The host-cache lock of the installed client, else a lock of our own.
    static comLib::Mutex& host_cache_lock();
    // Reads the record (a short file leaves the rest untouched); false when the file cannot be
    // opened.
    static bool Read(const std::string& path, UpLoadBandRecord* record);
    // Empties the file and writes the record at its offset (bytes 0 to 339 zero); false when
    // the file cannot be opened for writing.
    static bool Write(const std::string& path, const UpLoadBandRecord& record);
};

}  // namespace VYNFramework
