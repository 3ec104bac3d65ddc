// The work of Ulmar's dialog, without the dialog: the description, the log files of "sdklog",
// the archive "SIP_SDK_log.zip" and the upload loop. The window kit's dialog 102 and the
// command-line front both drive this class. One thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tools/logs/HttpUpload.h"
#include "tools/logs/UploadPause.h"
#include "tools/logs/Utility.h"

namespace lumavo::ulmar {

// Host of the log-upload service in the built-in URL "http://<host>/upload/upload".
inline constexpr const char* kLogUploadHost = "logs.lumavo.com";
inline constexpr std::chrono::milliseconds kUploadRetryPause{5000};

enum class UploadLogsResult {
    Sent,        // an attempt succeeded
    PackFailed,  // the archive could not be made; nothing was sent
    Stopped,     // stopped (signal) before an attempt succeeded
};

struct LogFiles {
    std::string archive;               // "<log dir>SIP_SDK_log.zip"
    std::vector<std::string> sources;  // the description and the four logs, in archive order
};

class CUlmarCore {
public:
    // The log folder is "<program folder>/sdklog/"; it is never created.
    CUlmarCore();

    void SetDescription(std::string text) { m_strDescription = std::move(text); }
    const std::string& LogDir() const { return m_strLogDir; }
    bool HasLogDir() const;

    // Writes "user_describe_log.txt"; silent (false) when it cannot.
    bool WriteUserDescribe() const;
    LogFiles CollectLogFiles() const;
    // The configured upload URL: `UlmarAddr` of [LOG_CFG] in "LogCfg.sys", or the built-in one
    // when it has fewer than 4 characters.
    std::string ReadUploadUrl();

    // The whole run: URL, collection, archive, then attempts until one succeeds, with `pause`
    // (kUploadRetryPause) after each failed one, which is reported.
    UploadLogsResult UploadLogs(IUploadPause& pause, const HttpUploadOptions& options);

    const std::string& UploadUrl() const { return m_strUploadUrl; }

private:
    std::string m_strLogDir;
    std::string m_strDescription;
    std::string m_strUploadUrl;
    std::string m_strUploadPath;  // the form field "path"; always empty
    CUtility m_utility;
};

std::string DefaultUploadUrl();

}  // namespace lumavo::ulmar
