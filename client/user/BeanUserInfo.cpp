/*
 * Moves one user's record between fields in memory and a section of an ini file. Load fills the
 * fields through small readers that fix the section, the default and the length limit; Save builds
 * its whole list of keys and values, then writes them one by one. The password takes its own path:
 * StoredPassword seals it on the way out and Load opens it on the way in.
 */
#include "client/user/BeanUserInfo.h"

#include <unistd.h>

#include <utility>

#include "client/common/ProgramFolder.h"
#include "client/user/PasswordProtection.h"
#include "platform/ini/Profile.h"

// Built before main runs, so the constructor's Load already reads the file then; the section name
// and buffer size it needs are compile-time constants.
veltro::CBeanUserInfo* g_pUserInfo = new veltro::CBeanUserInfo();

namespace veltro {

namespace {

constexpr size_t kValueBuffer = 260;  // at most 259 bytes of a value are read

std::string ReadText(const std::string& path, const char* key) {
    return lumavo::ini::GetProfileString(path, kUserConfigSection, key, "", kValueBuffer);
}

// KeepPswd, AutoLogin, SexCombo: 1 only for exactly 1.
bool ReadStrictFlag(const std::string& path, const char* key) {
    return lumavo::ini::GetProfileInt(path, kUserConfigSection, key, 0) == 1;
}

// AutoStart, ExitAction, SaveExitNotice: 0 for 0, missing or not a number; else 1.
bool ReadLooseFlag(const std::string& path, const char* key) {
    return lumavo::ini::GetProfileInt(path, kUserConfigSection, key, 0) != 0;
}

// A line break in a value would start a key of its own: control characters become blanks.
std::string Printable(std::string text) {
    for (char& c : text) {
        // Compared as unsigned: the bytes of UTF-8 letters outside ASCII are 0x80 and up, and as a
        // signed char they would be negative, count as below 0x20 and be blanked.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return text;
}

std::string StoredPassword(const CBeanUserInfo& user) {
    if (!user.keepPswd || user.password.empty()) return {};
    const auto sealed = ProtectPassword(user.password);
    // A sealed text of 259 bytes is kept, one of 260 is not: ReadText would cut it, and a cut text
    // no longer opens. Save writes the empty result too, in place of an older stored password.
    if (!sealed || sealed->size() >= kValueBuffer) return {};
    return *sealed;
}

}  // namespace

CBeanUserInfo::CBeanUserInfo() : m_path(ProgramPath("UserConfig.ini")) { Load(); }

void CBeanUserInfo::Load() {
    userName = ReadText(m_path, "UserName");
    userId = ReadText(m_path, "UserId");
    keloNum = ReadText(m_path, "UserKeloNum");
    telNum = ReadText(m_path, "UserTelNum");
    const std::string stored = ReadText(m_path, "UserPswd");
    if (IsProtectedForm(stored)) {
        password = UnprotectPassword(stored).value_or("");
    } else {
        password = stored;  // an earlier version's plain value
    }
    nickName = ReadText(m_path, "UserNickName");
    signature = ReadText(m_path, "UserSignature");
    lastCallNum = ReadText(m_path, "UserLastCallNum");
    logUrl = ReadText(m_path, "UserLogUrl");
    logServerUrl = ReadText(m_path, "UserLogServerUrl");
    keepPswd = ReadStrictFlag(m_path, "KeepPswd");
    autoLogin = ReadStrictFlag(m_path, "AutoLogin");
    sexCombo = ReadStrictFlag(m_path, "SexCombo");
    autoStart = ReadLooseFlag(m_path, "AutoStart");
    exitAction = ReadLooseFlag(m_path, "ExitAction");
    saveExitNotice = ReadLooseFlag(m_path, "SaveExitNotice");
}

void CBeanUserInfo::Save() {
    // Sealing happens while this list is built, so a key file may be made before the first ini
    // write.
    const std::pair<const char*, std::string> values[] = {
        {"UserId", Printable(userId)},
        {"UserName", Printable(userName)},
        {"UserKeloNum", Printable(keloNum)},
        {"UserTelNum", Printable(telNum)},
        {"UserPswd", StoredPassword(*this)},
        {"UserNickName", Printable(nickName)},
        {"UserSignature", Printable(signature)},
        {"UserLastCallNum", Printable(lastCallNum)},
        {"UserLogServerUrl", Printable(logServerUrl)},
        {"UserLogUrl", Printable(logUrl)},
        {"AutoLogin", autoLogin ? "1" : "0"},
        {"KeepPswd", keepPswd ? "1" : "0"},
        {"SexCombo", sexCombo ? "1" : "0"},
        {"AutoStart", autoStart ? "1" : "0"},
        {"ExitAction", exitAction ? "1" : "0"},
        {"SaveExitNotice", saveExitNotice ? "1" : "0"},
    };
    for (const auto& [key, value] : values) {
        lumavo::ini::WriteProfileString(m_path, kUserConfigSection, key, value);
    }
}

void CBeanUserInfo::Clear() {
    // With the password emptied, a later Save stores none even while keepPswd is still set.
    for (std::string* text : {&userId, &userName, &keloNum, &telNum, &password, &nickName,
                              &signature, &logServerUrl, &logUrl}) {
        text->clear();
    }
    ::unlink(m_path.c_str());
}

}  // namespace veltro
