#include "tools/crash/UploadSettings.h"

namespace lumavo::gallith {

FtpUploadSettings DefaultUploadSettings() {
    return {std::string("ftp://") + kCrashReportHost + "/file", "cyyteoqi", "vexaly"};
}

FtpUploadSettings ReadUploadSettings(const registry::KeyFile& keys) {
    FtpUploadSettings settings = DefaultUploadSettings();
    if (auto v = keys.ReadString(kGallithSettingsKey, "UploadAddress")) settings.address = *v;
    if (auto v = keys.ReadString(kGallithSettingsKey, "UploadUser")) settings.user = *v;
    if (auto v = keys.ReadString(kGallithSettingsKey, "UploadPassword")) settings.password = *v;
    return settings;
}

bool CredentialsFit(const FtpUploadSettings& settings) {
    return settings.user.size() + 1 + settings.password.size() <= kMaxJoinedCredentials;
}

}  // namespace lumavo::gallith
