// Gallith: zips a crash report ("Gallith") or user feedback ("Gallith -type=suggest") with the
// logs and a description, uploads it to the crash-report FTP server and, after a crash, can
// restart the desktop client. Started without front options it shows its dialog; the
// command-line front stays:
//   Gallith [-type=suggest] --send [--description=TEXT] [--no-restart]
//   Gallith [-type=suggest] --cancel [--no-restart]
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/home/Home.h"
#include "tools/common/FrontArgs.h"
#include "tools/crash/GallithCore.h"
#include "tools/crash/GallithDlg.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "Gallith: %s\n", message.c_str());
    return 1;
}

int Outcome(lumavo::gallith::ReportResult result, const std::string& archive) {
    using lumavo::gallith::ReportResult;
    switch (result) {
        case ReportResult::Uploaded:
            return 0;
        case ReportResult::PackFailed:
            return Fail("the report could not be packed: nothing sent");
        case ReportResult::UploadFailed:
            return Fail("the upload failed 4 times; the report stays in " + archive);
        case ReportResult::CredentialsRefused:
            return Fail(
                "the upload user name and password are longer than 127 characters; the report "
                "stays in " +
                archive);
    }
    return 1;
}

int RunDialog(int argc, char** argv, lumavo::gallith::CGallithCore& core, bool feedback) {
    QApplication app(argc, argv);
    std::optional<lumavo::gallith::ReportResult> result;
    if (feedback) {
        lumavo::gallith::CBugCommitDlg dialog(core);
        dialog.RunAsProgram();
        result = dialog.Result();
    } else {
        lumavo::gallith::CGallithDlg dialog(core);
        dialog.RunAsProgram();
        result = dialog.Result();
    }
    return result ? Outcome(*result, core.ArchivePath()) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumavo;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tools::FrontArgs front = tools::ParseFrontArgs(args, true);
    const bool feedback = gallith::IsFeedbackMode(front.rest);
    if (front.given && !front.error.empty()) return Fail(front.error);
    const std::string home = lumavo_home();
    gallith::CGallithCore core(home, gallith::ReadUploadSettings(home, registry::KeyFile()));
    if (!front.given) return RunDialog(argc, argv, core, feedback);

    const bool restart = !feedback && !front.noRestart;
    if (front.cancel) {
        if (!feedback) core.CancelCrashReport(restart);
        return 0;
    }
    const gallith::ReportResult result = feedback
                                             ? core.SendFeedback(front.description)
                                             : core.SendCrashReport(front.description, restart);
    return Outcome(result, core.ArchivePath());
}
