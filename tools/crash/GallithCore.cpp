/*
 * Builds a report archive, restarts the client when asked and uploads the archive. SendCrashReport
 * and SendFeedback both write the description first and then go through SendReport, which names
 * the archive, packs it, runs the caller's afterPacking step and only then tries the upload. The
 * restart is that step, so it falls between packing and sending. The calls block until the upload
 * is over.
 */
#include "tools/crash/GallithCore.h"

#include <curl/curl.h>
#include <unistd.h>

#include "tools/common/CompressFiles.h"
#include "tools/common/Trace.h"
#include "tools/common/UserDescribe.h"
#include "tools/crash/ReportName.h"
#include "tools/crash/RestartClient.h"

namespace lumavo::gallith {
namespace {

constexpr const char* kReportEntryComment = "veltro dump file";
constexpr const char* kReportDescribeFile = "user_describe.txt";

}  // namespace

bool IsFeedbackMode(std::string_view commandLine) {
    // Only the first '=' splits, so "-type=suggest=x" leaves "suggest=x" as the value and is not
    // feedback mode.
    const size_t eq = commandLine.find('=');
    return eq != std::string_view::npos && commandLine.substr(0, eq) == "-type" &&
           commandLine.substr(eq + 1) == "suggest";
}

CGallithCore::CGallithCore(std::string programFolder, FtpUploadSettings settings,
                           GallithSeams seams)
    : m_folders(std::move(programFolder)),
      m_settings(std::move(settings)),
      m_seams(std::move(seams)) {}

ReportResult CGallithCore::SendCrashReport(std::string_view description, bool restart) {
    // Has to come before SendReport, which packs this file from the same folder.
    WriteUserDescribe(description);
    // The lambda holds `restart` and `this` by reference or pointer; SendReport runs it before
    // returning and does not keep it.
    return SendReport("crashrpt", [&] {
        if (restart) Restart();
    });
}

void CGallithCore::CancelCrashReport(bool restart) {
    if (restart) Restart();
}

ReportResult CGallithCore::SendFeedback(std::string_view description) {
    WriteUserDescribe(description);
    return SendReport("suggest", {});
}

void CGallithCore::WriteUserDescribe(std::string_view description) {
    tools::WriteUserDescribe(m_folders.GetCrashRptDir() + "/" + kReportDescribeFile, description);
}

void CGallithCore::Restart() {
    if (m_seams.restart) {
        m_seams.restart(m_folders.GetModuleDir());
    } else {
        RestartClient(m_folders.GetModuleDir());
    }
}

ReportResult CGallithCore::SendReport(const std::string& type,
                                      const std::function<void()>& afterPacking) {
    const std::string& crash = m_folders.GetCrashRptDir();
    // Without a known user this is empty, and the archive name then shows two underscores in a
    // row, as in "brisolo_crashrpt__".
    const std::string user = GetLastLoginUserName(m_folders.GetModuleDir());
    m_archivePath =
        crash + "/" + ArchiveFileName(type, user, GetTimeStamp(m_seams.now()), m_settings.address);
    const std::string& log = m_folders.GetLogDir();
    const std::string& sdk = m_folders.GetSdkLogDir();
    const std::vector<std::string> sources = {
        crash + "/CRASH.DMP", crash + "/ERRORLOG.TXT", crash + "/" + kReportDescribeFile,
        log + "/Veltro.log",  sdk + "/VYN.log",        sdk + "/Iperf.log",
        sdk + "/oSIP.txt",    sdk + "/ZrSipSDK.log"};

    const bool packed = tools::CompressFiles(m_archivePath, sources, {kReportEntryComment, {}});
    // Runs even when packing failed, so the user gets the client back either way, and does not
    // wait for the upload attempts.
    if (afterPacking) afterPacking();
    if (!packed) return ReportResult::PackFailed;
    // Checked after packing, so a refusal still leaves the archive on disk.
    if (!CredentialsFit(m_settings)) {
        tools::TraceF("upload refused: user name and password pass %zu characters",
                      kMaxJoinedCredentials);
        return ReportResult::CredentialsRefused;
    }
    // The attempts follow each other without a pause, and every result other than CURLE_OK counts
    // as a failed one, local errors included.
    for (int attempt = 1; attempt <= kMaxUploadAttempts; ++attempt) {
        const int result = FtpUploadFile(m_archivePath, m_settings, m_seams.ftp);
        if (result == CURLE_OK) {
            ::unlink(m_archivePath.c_str());  // sent: no copy of the dump stays behind
            return ReportResult::Uploaded;
        }
        tools::TraceF("upload attempt %d failed: %s", attempt,
                      curl_easy_strerror(static_cast<CURLcode>(result)));
    }
    return ReportResult::UploadFailed;
}

}  // namespace lumavo::gallith
