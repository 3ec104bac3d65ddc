// What the main window takes from the rest of the client and from the services it does not hold
// itself: the saved user's fields, the image paths, the clock, the launch of other programs and
// the call, message and helper services. One place, so the main window's logic reads like the
// design and tests reach the outside through the fakes and stand-ins behind these calls.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "biz/include/ServiceRecords.h"

namespace veltro::mainenv {

// The logged-in user's fields that the main window reads.
struct OwnUser {
    std::string userId;
    std::string nickname;
    std::string keloNumber;
    std::string signature;
    std::string headUrl;
    std::string lastCallNumber;
    int saveExitNotice = 0;
    int exitAction = 0;
};

OwnUser LoadOwnUser();
// Saves the last dialled number in the user record.
void SaveLastCallNumber(const std::string& number);
// Stores the account information of notice 21 in the user record and saves it.
void SaveAccount(const UserInfo& user);
// Empties the user record and deletes "UserConfig.ini".
void ClearUserRecord();
// "AutoLogin" of [LastestAutoLoginUser] in the file (default 0), and writing it as "0".
int SavedAutoLogin();
void WriteAutoLoginOff();

// Seconds since 1970 (the client's wall clock).
int64_t NowSeconds();

// The user's icon folder for the number; the local file of a picture URL; the kit's image text
// of a picture file (empty when it does not exist).
void SetIconFolder(const std::string& keloNumber);
std::string MakeAvatarPath(const std::string& url, const std::string& name);
std::string MakeImageAttr(const std::string& path);
std::string MakeFadedImageAttr(const std::string& path);
// "%d年%d月%d日" of a time in milliseconds since 1970.
std::string FormatDateOf(int64_t milliseconds);
bool IsVersionLower(const std::string& current, const std::string& candidate);
// The program's own version "%d.%d.%d.%d".
std::string ProgramVersion();
// The program folder without a trailing slash.
std::string ProgramDir();

// Starts a program with an argument vector, without waiting: 0 when started.
int RunProgram(const std::string& path, const std::vector<std::string>& args);
// Opens an http or https address with the desktop's browser: 0 when started.
int OpenUrl(const std::string& url);

// The call, message and helper services (nothing happens while they are missing).
int CallState();
int MakeCall(const std::string& number);
int HangupCall();
int ForceJoinStart();
int PublishPresence();
void StopCallService();
int UnreadCount();
int CheckUpdate(const std::string& version);

}  // namespace veltro::mainenv
