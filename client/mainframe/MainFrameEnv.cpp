#include "client/mainframe/MainFrameEnv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "biz/include/IHelperService.h"
#include "biz/include/IMessageService.h"
#include "biz/include/ISIPClientService.h"
#include "client/biz/BizExports.h"
#include "client/common/FileVersionInfo.h"
#include "client/common/ProgramFolder.h"
#include "client/common/Spawn.h"
#include "platform/ini/Profile.h"
#include "platform/registry/KeyFile.h"

namespace veltro::mainenv {

namespace {

constexpr const char* kUserSection = "LastestAutoLoginUser";

std::string UserConfigPath() { return ProgramPath("UserConfig.ini"); }

std::string ReadUserText(const char* key) {
    return lumavo::ini::GetProfileString(UserConfigPath(), kUserSection, key, "", 260);
}

int ReadUserInt(const char* key, int fallback) {
    const std::string text = ReadUserText(key);
    if (text.empty()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : static_cast<int>(value);
}

// Changes the main window made to the user record in this process.
struct UserChanges {
    std::optional<std::string> lastCallNumber;
    std::optional<UserInfo> account;
    bool cleared = false;
};

UserChanges& Changes() {
    static UserChanges changes;
    return changes;
}

// The path of an executable named `name` on PATH, or the name itself.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return name;
}

}  // namespace

OwnUser LoadOwnUser() {
    OwnUser user;
    const UserChanges& changes = Changes();
    if (!changes.cleared) {
        user.userId = ReadUserText("UserId");
        user.nickname = ReadUserText("UserNickName");
        user.keloNumber = ReadUserText("UserKeloNum");
        user.signature = ReadUserText("UserSignature");
        user.headUrl = ReadUserText("UserLogServerUrl");
    }
    user.lastCallNumber = ReadUserText("UserLastCallNum");
    user.saveExitNotice = ReadUserInt("SaveExitNotice", 0) == 0 ? 0 : 1;
    user.exitAction = ReadUserInt("ExitAction", 0) == 0 ? 0 : 1;
    if (changes.lastCallNumber) user.lastCallNumber = *changes.lastCallNumber;
    if (changes.account) {
        user.userId = changes.account->uid;
        user.nickname = changes.account->nickname;
        user.keloNumber = changes.account->keloNumber;
        user.signature = changes.account->introduction;
        user.headUrl = changes.account->headUrl;
    }
    return user;
}

void SaveLastCallNumber(const std::string& number) { Changes().lastCallNumber = number; }

void SaveAccount(const UserInfo& user) { Changes().account = user; }

void ClearUserRecord() {
    Changes().cleared = true;
    Changes().account.reset();
    std::error_code ignored;
    std::filesystem::remove(UserConfigPath(), ignored);
}

int SavedAutoLogin() { return lumavo::ini::GetProfileInt(UserConfigPath(), kUserSection, "AutoLogin", 0); }

void WriteAutoLoginOff() { lumavo::ini::WriteProfileString(UserConfigPath(), kUserSection, "AutoLogin", "0"); }

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

void SetIconFolder(const std::string&) {}

std::string MakeAvatarPath(const std::string&, const std::string&) { return {}; }

std::string MakeImageAttr(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
    return "file='" + path + "' ";
}

std::string FormatDate(int64_t seconds) {
    const time_t when = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&when, &local)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%d年%d月%d日", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

bool IsVersionLower(const std::string& current, const std::string& candidate) {
    int a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    std::sscanf(current.c_str(), "%d.%d.%d.%d", &a[0], &a[1], &a[2], &a[3]);
    std::sscanf(candidate.c_str(), "%d.%d.%d.%d", &b[0], &b[1], &b[2], &b[3]);
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

std::string ProgramVersion() {
    CFileVersionInfo info;
    info.Load(ProgramPath("Veltro"));
    uint16_t parts[4] = {0, 0, 0, 0};
    info.GetFileVersion(parts);
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

std::string ProgramDir() { return ProgramFolder(); }

int RunProgram(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    return SpawnDetached(argv) > 0 ? 0 : -1;
}

int OpenUrl(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return -1;
    return SpawnDetached({FindOnPath("xdg-open"), url}) > 0 ? 0 : -1;
}

std::string SiteUrl() {
    return lumavo::registry::KeyFile().ReadString("Software\\Lumavo\\Veltro", "SiteUrl").value_or("");
}

int CallState() {
    ISIPClientService* sip = bizlib::GetSIPClientSvc();
    return sip ? sip->GetCallState() : 0;
}

int MakeCall(const std::string& number) {
    ISIPClientService* sip = bizlib::GetSIPClientSvc();
    return sip ? sip->MakeCall(number) : -1;
}

int HangupCall() {
    ISIPClientService* sip = bizlib::GetSIPClientSvc();
    return sip ? sip->HangupCall() : -1;
}

int ForceJoinStart() {
    ISIPClientService* sip = bizlib::GetSIPClientSvc();
    return sip ? sip->ForceJoinVYNStart() : -1;
}

int PublishPresence() {
    ISIPClientService* sip = bizlib::GetSIPClientSvc();
    return sip ? sip->PubPresence() : -1;
}

void StopCallService() {
    if (ISIPClientService* sip = bizlib::GetSIPClientSvc()) sip->Stop();
}

int UnreadCount() {
    IMessageService* messages = bizlib::GetMessageSvc();
    return messages ? messages->GetUnreadCount() : 0;
}

int CheckUpdate(const std::string& version) {
    IHelperService* helper = bizlib::GetHelperSvc();
    return helper ? helper->CheckUpdate(version.c_str()) : -1;
}

}  // namespace veltro::mainenv
