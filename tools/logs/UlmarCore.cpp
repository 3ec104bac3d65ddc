#include "tools/logs/UlmarCore.h"

#include <sys/stat.h>

#include "tools/common/CompressFiles.h"
#include "tools/common/Trace.h"
#include "tools/common/UserDescribe.h"
#include "tools/logs/CurlTrace.h"

namespace lumavo::ulmar {
namespace {

constexpr const char* kDescribeFile = "user_describe_log.txt";
constexpr const char* kLogArchive = "SIP_SDK_log.zip";
constexpr const char* kLogEntryComment = "SIP SDK dump file";
constexpr size_t kMinUrlChars = 4;

}  // namespace

std::string DefaultUploadUrl() {
    return std::string("http://") + kLogUploadHost + "/upload/upload";
}

CUlmarCore::CUlmarCore() {
    m_strLogDir = m_utility.GetExeDir() + "/sdklog/";
}

bool CUlmarCore::HasLogDir() const {
    struct stat st {};
    return ::stat(m_strLogDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CUlmarCore::WriteUserDescribe() const {
    return tools::WriteUserDescribe(m_strLogDir + kDescribeFile, m_strDescription);
}

LogFiles CUlmarCore::CollectLogFiles() const {
    LogFiles files;
    files.archive = m_strLogDir + kLogArchive;
    for (const char* name : {kDescribeFile, "oSIP.txt", "ZrSipSDK.log", "VYN.log", "Iperf.log"}) {
        files.sources.push_back(m_strLogDir + name);
    }
    return files;
}

std::string CUlmarCore::ReadUploadUrl() {
    std::string url = m_utility.GetConfigString("LOG_CFG", "UlmarAddr", "");
    return url.size() < kMinUrlChars ? DefaultUploadUrl() : url;
}

UploadLogsResult CUlmarCore::UploadLogs(IUploadPause& pause, const HttpUploadOptions& options) {
    m_strUploadUrl = ReadUploadUrl();
    const LogFiles files = CollectLogFiles();
    if (!tools::CompressFiles(files.archive, files.sources, {kLogEntryComment, {}})) {
        return UploadLogsResult::PackFailed;
    }
    for (int attempt = 1;; ++attempt) {
        if (options.stop && options.stop->load()) return UploadLogsResult::Stopped;
        tools::TraceF("upload attempt %d to %s", attempt, MaskUserInfo(m_strUploadUrl).c_str());
        std::string reply;
        const int result =
            UploadFile(m_strUploadUrl, files.archive, m_strUploadPath, {}, reply, options);
        if (result == 0) return UploadLogsResult::Sent;
        tools::TraceF("upload attempt %d failed (code %d); next in %lld ms", attempt, result,
                      static_cast<long long>(kUploadRetryPause.count()));
        if (!pause.Pause(kUploadRetryPause)) return UploadLogsResult::Stopped;
    }
}

}  // namespace lumavo::ulmar
