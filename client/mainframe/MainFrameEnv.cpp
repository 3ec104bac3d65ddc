/*
 * Gathers the main window's outside calls as thin functions over the global user record, the image
 * paths, the program launcher and the business services. The record functions work on g_pUserInfo
 * in memory and on its file. The service functions fetch their service anew on each call and
 * answer a neutral or failing value when it is missing, so the window needs no null checks of its
 * own.
 */
#include "client/mainframe/MainFrameEnv.h"

#include <cstdio>

#include "biz/include/IHelperService.h"
#include "biz/include/IMessageService.h"
#include "biz/include/ISIPClientService.h"
#include "client/biz/BizExports.h"
#include "client/common/FileVersionInfo.h"
#include "client/common/ImagePaths.h"
#include "client/common/ProgramFolder.h"
#include "client/common/Spawn.h"
#include "client/common/SystemHelpers.h"
#include "client/common/TextHelpers.h"
#include "client/user/BeanUserInfo.h"
#include "platform/ini/Profile.h"

namespace veltro::mainenv {

// Returns a copy, so later changes of the record do not reach a caller that still holds it.
OwnUser LoadOwnUser() {
    OwnUser user;
    user.userId = g_pUserInfo->userId;
    user.nickname = g_pUserInfo->nickName;
    user.keloNumber = g_pUserInfo->keloNum;
    user.signature = g_pUserInfo->signature;
    // The record keeps the picture's address in logServerUrl; SaveAccount writes the same field.
    user.headUrl = g_pUserInfo->logServerUrl;
    user.lastCallNumber = g_pUserInfo->lastCallNum;
    user.saveExitNotice = g_pUserInfo->saveExitNotice ? 1 : 0;
    user.exitAction = g_pUserInfo->exitAction ? 1 : 0;
    return user;
}

void SaveLastCallNumber(const std::string& number) {
    g_pUserInfo->lastCallNum = number;
    g_pUserInfo->Save();
}

// Overwrites the account fields alone. The last dialled number and the exit settings stay as they
// are in the record and are saved along with the rest.
void SaveAccount(const UserInfo& user) {
    g_pUserInfo->userId = user.uid;
    g_pUserInfo->nickName = user.nickname;
    g_pUserInfo->signature = user.introduction;
    g_pUserInfo->keloNum = user.keloNumber;
    g_pUserInfo->telNum = user.securityNumber;
    g_pUserInfo->logServerUrl = user.headUrl;
    // True for exactly this text; an empty or different gender gives false.
    g_pUserInfo->sexCombo = user.gender == "女";
    g_pUserInfo->Save();
}

void ClearUserRecord() { g_pUserInfo->Clear(); }

// Reads the file rather than the record in memory, so it sees what WriteAutoLoginOff wrote.
int SavedAutoLogin() { return lumavo::ini::GetProfileInt(g_pUserInfo->Path(), kUserConfigSection, "AutoLogin", 0); }

void WriteAutoLoginOff() { lumavo::ini::WriteProfileString(g_pUserInfo->Path(), kUserConfigSection, "AutoLogin", "0"); }

int64_t NowSeconds() { return WallClockSeconds(); }

void SetIconFolder(const std::string& keloNumber) { CImagePaths::Instance().SetIconFolder(keloNumber); }

std::string MakeAvatarPath(const std::string& url, const std::string& name) {
    return CImagePaths::Instance().MakeAvatarPath(url, name);
}

// A missing image text becomes an empty string, which callers such as SetOwnAvatar test for.
std::string MakeImageAttr(const std::string& path) { return CImagePaths::Instance().MakeImageAttr(path).value_or(""); }

std::string MakeFadedImageAttr(const std::string& path) {
    return CImagePaths::Instance().MakeFadedImageAttr(path).value_or("");
}

std::string FormatDateOf(int64_t milliseconds) { return veltro::FormatDate(milliseconds); }

bool IsVersionLower(const std::string& current, const std::string& candidate) {
    // The namespace prefix is needed: without it the name would find this function itself and
    // recurse without end. OpenUrl below needs it for the same reason.
    return veltro::IsVersionLower(current, candidate);
}

std::string ProgramVersion() {
    CFileVersionInfo info;
    info.Load(ProgramPath("Veltro"));
    uint16_t parts[4] = {0, 0, 0, 0};
    info.GetFileVersion(parts);
    // Four parts of at most 65535 take 20 digits, 3 dots and the ending zero, 24 bytes in all, so
    // 32 are enough.
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

std::string ProgramDir() { return ProgramFolder(); }

int RunProgram(const std::string& path, const std::vector<std::string>& args) {
    // The path goes first as the program's own argument zero, followed by the given arguments.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    return SpawnDetached(argv) > 0 ? 0 : -1;
}

int OpenUrl(const std::string& url) { return veltro::OpenUrl(url); }

int CallState() {
    ISIPClientService* sip = bizlib::GetSIPClientSvc();
    // Without the service the state is 0, which differs from the connected state, so
    // PutNumberAndDial still tries to dial and MakeCall then answers -1.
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
    // 0 makes RefreshUnreadBadge hide the badge when the service is missing.
    return messages ? messages->GetUnreadCount() : 0;
}

int CheckUpdate(const std::string& version) {
    IHelperService* helper = bizlib::GetHelperSvc();
    return helper ? helper->CheckUpdate(version.c_str()) : -1;
}

}  // namespace veltro::mainenv
