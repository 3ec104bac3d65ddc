/*
 * Reads the log settings from the key file into one value. ReadValue turns a missing or over-long
 * value into an empty string and WithSlash leaves an empty folder empty, so Read can test for
 * emptiness when it chooses the fallback folder.
 */
#include "dovlog/LogSettings.h"

#include <optional>

#include "dovlog/CdovLogShareMem.h"

namespace dovlog {
namespace {

constexpr const char* kLogManagerKey = "SOFTWARE\\Halvenor\\LogManager";
constexpr const char* kVantrelKey = "SOFTWARE\\Halvenor\\Vantrel";
constexpr size_t kValueBytes = 128;  // with the terminating zero

std::string ReadValue(const lumavo::registry::KeyFile& keys, const char* key,
                      const std::string& name, bool* found = nullptr) {
    std::optional<std::string> value = keys.ReadString(key, name);
    // 127 bytes still pass; 128 do not, because the terminating zero counts towards the limit.
    bool ok = value && value->size() < kValueBytes;
    if (found) *found = ok;
    return ok ? *value : std::string();
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

LogSettings LogSettings::Read(const lumavo::registry::KeyFile& keys) {
    LogSettings settings;
    settings.folder = WithSlash(ReadValue(keys, kLogManagerKey, "LogPath"));
    settings.serverText = ReadValue(keys, kLogManagerKey, "NMLogServer");
    // An over-long LogPath arrives here as empty too and falls back to AppPath.
    if (settings.folder.empty()) {
        std::string appPath = ReadValue(keys, kVantrelKey, "AppPath");
        if (!appPath.empty()) settings.folder = WithSlash(appPath) + "RunLog/";
    }
    for (int i = 1; i <= kLevelSlotCount; ++i) {
        bool found = false;
        std::string seed = ReadValue(keys, kLogManagerKey, "KeyName" + std::to_string(i), &found);
        // The flag tells an existing empty value, which is kept as a seed, from a missing one,
        // which ends the list.
        if (!found) break;
        settings.seeds.push_back(std::move(seed));
    }
    return settings;
}

}  // namespace dovlog
