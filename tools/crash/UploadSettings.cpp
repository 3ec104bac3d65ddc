/*
 * Gathers the upload address and account from three layers, where a later layer replaces single
 * values of an earlier one, and checks the length of the account.
 */
#include "tools/crash/UploadSettings.h"

#include "platform/ini/Profile.h"

namespace lumavo::gallith {
namespace {

// Longer values are refused by CredentialsFit all the same.
constexpr size_t kSettingBufferChars = 4096;

}  // namespace

FtpUploadSettings DefaultUploadSettings() {
    return {std::string("ftp://") + kCrashReportHost + "/file", {}, {}};
}

FtpUploadSettings ReadUploadSettings(const std::string& programFolder, const registry::KeyFile& keys) {
    FtpUploadSettings settings = DefaultUploadSettings();
    const std::string installed = programFolder + "/" + kGallithSettingsFile;
    // A missing entry gives an empty string. The address is not read from this file.
    settings.user = ini::GetProfileString(installed, kGallithUploadSection, "UploadUser", "",
                                          kSettingBufferChars);
    settings.password = ini::GetProfileString(installed, kGallithUploadSection, "UploadPassword", "",
                                              kSettingBufferChars);
    // A value absent from the key file leaves the earlier one in place.
    if (auto v = keys.ReadString(kGallithSettingsKey, "UploadAddress")) settings.address = *v;
    if (auto v = keys.ReadString(kGallithSettingsKey, "UploadUser")) settings.user = *v;
    if (auto v = keys.ReadString(kGallithSettingsKey, "UploadPassword")) settings.password = *v;
    return settings;
}

bool CredentialsFit(const FtpUploadSettings& settings) {
    // The 1 is the colon: 63 + 1 + 63 = 127 still fits, one character more does not.
    return settings.user.size() + 1 + settings.password.size() <= kMaxJoinedCredentials;
}

}  // namespace lumavo::gallith
