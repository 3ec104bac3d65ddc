// The work of Gallith's two dialogs, without the dialogs: the description, the report archive in
// "crashrpt", the restart of the desktop client and the FTP upload. The window kit's dialogs
// 102 and 104 and the command-line front both drive this class. One thread.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "tools/crash/FtpUpload.h"
#include "tools/crash/ReportFolders.h"
#include "tools/crash/UploadSettings.h"

namespace lumavo::gallith {

inline constexpr int kMaxUploadAttempts = 4;

// True for feedback mode: the command line split at its first '=' is exactly "-type" and
// "suggest" (case-sensitive, nothing trimmed).
bool IsFeedbackMode(std::string_view commandLine);

enum class ReportResult {
    Uploaded,            // the archive was made, an attempt succeeded and the archive was removed
    PackFailed,          // the archive could not be made; nothing was sent
    UploadFailed,        // every attempt failed; the archive stays in "crashrpt"
    CredentialsRefused,  // "user:password" too long; no attempt; the archive stays
};

// What tests replace: the clock of the time stamp and the client's restart.
struct GallithSeams {
    std::function<time_t()> now = [] { return std::time(nullptr); };
    std::function<void(const std::string& programFolder)> restart;  // empty: RestartClient
    FtpOptions ftp;
};

class CGallithCore {
public:
    CGallithCore(std::string programFolder, FtpUploadSettings settings, GallithSeams seams = {});

    // "发送" of the crash-report dialog: description, report "crashrpt", and when `restart`, the
    // desktop client started once the archive was built, before the upload.
    ReportResult SendCrashReport(std::string_view description, bool restart);
    // "不发送" (also Escape and close): nothing is written; the client restarts when `restart`.
    void CancelCrashReport(bool restart);
    // "提交" of the feedback dialog: description and report "suggest"; never restarts.
    ReportResult SendFeedback(std::string_view description);

    // The archive of the last report (empty before one); it exists only while unsent.
    const std::string& ArchivePath() const { return m_archivePath; }

private:
    // Names, collects, packs (then `afterPacking`), uploads with up to 4 attempts.
    ReportResult SendReport(const std::string& type, const std::function<void()>& afterPacking);
    void WriteUserDescribe(std::string_view description);
    void Restart();

    CReportFolders m_folders;
    FtpUploadSettings m_settings;
    GallithSeams m_seams;
    std::string m_archivePath;
};

}  // namespace lumavo::gallith
