// The name of a report archive, "brisolo_<type>_<user>_<time stamp>.zip". The user part is the
// last logged-in user's name with every byte other than a letter, digit, '-' or '_' turned into
// '_', cut so that the name fits 255 bytes and the upload URL "<address>/<name>" 259
// characters; the name can therefore never leave the "crashrpt" folder.
#pragma once

#include <ctime>
#include <string>

namespace lumavo::gallith {

inline constexpr size_t kMaxArchiveName = 255;
inline constexpr size_t kMaxUploadUrl = 259;

// Twelve digits of local time, year to minute ("%d%02d%02d%02d%02d").
std::string GetTimeStamp(time_t now);

// The user name kept by the desktop client: UserName in [LastestAutoLoginUser] of
// "<program folder>/UserConfig.ini", read with a buffer of 260 characters; empty when missing.
std::string GetLastLoginUserName(const std::string& programFolder);

std::string SafeUserPart(const std::string& user);

std::string ArchiveFileName(const std::string& type, const std::string& user,
                            const std::string& stamp, const std::string& uploadAddress);

}  // namespace lumavo::gallith
