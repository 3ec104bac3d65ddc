// CBeanUserInfo: the user who logged in last, kept in "UserConfig.ini" beside the program
// (section "LastestAutoLoginUser"). The one instance, g_pUserInfo, is made and loaded during
// static initialisation; every window reads and changes it and saves what must outlive the
// process. UI thread only.
//
// The password is held in plain text in memory only. The file holds it only while keepPswd is
// set, and then only in protected form (PasswordProtection.h); any other non-empty value is a
// plain password of an earlier version, used once and replaced by the next save; a value that
// does not open loads empty. Never log it.
#pragma once

#include <string>

namespace veltro {

inline constexpr const char* kUserConfigSection = "LastestAutoLoginUser";

class CBeanUserInfo {
public:
    // Builds the path (UserConfig.ini in the program folder) and loads.
    CBeanUserInfo();
    virtual ~CBeanUserInfo() = default;

    // Reads the record from the file (texts cut to 259 bytes on a character boundary).
    void Load();
    // Writes the sixteen keys in their order. Control characters in a text are written as
    // blanks; a password whose protected form would pass 259 bytes is not kept.
    void Save();
    // Empties every text but the last number dialled (flags stay) and deletes the file.
    void Clear();

    const std::string& Path() const { return m_path; }

    std::string userId;        // "UserId"
    std::string userName;      // "UserName"
    std::string keloNum;       // "UserKeloNum"
    std::string telNum;        // "UserTelNum"
    std::string password;      // "UserPswd" (see above)
    std::string nickName;      // "UserNickName"
    std::string signature;     // "UserSignature"
    std::string lastCallNum;   // "UserLastCallNum"
    std::string logServerUrl;  // "UserLogServerUrl": the avatar's URL at the service
    std::string logUrl;        // "UserLogUrl": the avatar's local path
    bool autoLogin = false;    // "AutoLogin"
    bool keepPswd = false;     // "KeepPswd"
    bool sexCombo = false;     // "SexCombo": 1 for "女"
    bool autoStart = true;     // "AutoStart"
    bool exitAction = true;    // "ExitAction": 1 hide to the tray, 0 quit
    bool saveExitNotice = true;  // "SaveExitNotice"

private:
    std::string m_path;
};

}  // namespace veltro

// The logged-in user record of the process.
extern veltro::CBeanUserInfo* g_pUserInfo;
