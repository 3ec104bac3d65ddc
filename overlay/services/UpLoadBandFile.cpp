/*
 * Loads and stores five int32 values at a fixed offset of a file, turning each field into
 * little-endian bytes and back so that the layout does not depend on the host. Reading and writing
 * hold the same mutex, which is picked anew at each call: the installed client's, or a
 * function-local one while there is none.
 */
#include "services/UpLoadBandFile.h"

#include <cstdio>
#include <cstring>

#include "comlib/ScopedLock.h"
#include "node/Client.h"

namespace VYNFramework {
namespace {

// The unsigned copy keeps the shifts well defined for negative values; 300 (0x12C) becomes the
// bytes 2C 01 00 00.
void put_le32(unsigned char* out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

int32_t get_le32(const unsigned char* in) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | in[i];
    return static_cast<int32_t>(v);
}

}  // namespace

comLib::Mutex& UpLoadBandFile::host_cache_lock() {
    static comLib::Mutex own;
    Client* client = Client::installed();
    return client != nullptr ? client->get_host_cache_lock() : own;
}

bool UpLoadBandFile::Read(const std::string& path, UpLoadBandRecord* record) {
    comLib::ScopedLock guard(host_cache_lock());
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char bytes[sizeof(UpLoadBandRecord)] = {};
    size_t got = 0;
    if (std::fseek(file, kRecordOffset, SEEK_SET) == 0)
        got = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    int32_t* fields[] = {&record->m_nLastDetectTime, &record->m_nInterval, &record->m_nCurrentBand,
                         &record->m_nMaxUpLoadBand, &record->m_nDetectCount};
    // A field is stored when all four of its bytes arrived: with got = 10, fields 0 and 1 pass (4
    // and 8) but field 2 needs 12, so the last three keep the caller's values.
    for (size_t i = 0; i < 5 && (i + 1) * 4 <= got; ++i) *fields[i] = get_le32(bytes + i * 4);
    return true;
}

bool UpLoadBandFile::Write(const std::string& path, const UpLoadBandRecord& record) {
    comLib::ScopedLock guard(host_cache_lock());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    unsigned char bytes[kRecordOffset + sizeof(UpLoadBandRecord)] = {};
    const int32_t fields[] = {record.m_nLastDetectTime, record.m_nInterval, record.m_nCurrentBand,
                              record.m_nMaxUpLoadBand, record.m_nDetectCount};
    for (size_t i = 0; i < 5; ++i) put_le32(bytes + kRecordOffset + i * 4, fields[i]);
    const bool written = std::fwrite(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
    // The file is closed whatever fwrite returned, and the close counts too, because buffered
    // bytes may fail to reach the disk at that point.
    return std::fclose(file) == 0 && written;
}

}  // namespace VYNFramework
