// Gallith: zips a crash report ("Gallith") or user feedback ("Gallith -type=suggest") with the
// logs and a description, uploads it to the crash-report FTP server and, after a crash, can
// restart the desktop client. Until the window kit brings its dialogs, the command line stands
// in for them:
//   Gallith [-type=suggest] --send [--description=TEXT] [--no-restart]
//   Gallith [-type=suggest] --cancel [--no-restart]
#include <cstdio>
#include <string>
#include <vector>

#include "platform/home/Home.h"
#include "tools/common/FrontArgs.h"
#include "tools/crash/GallithCore.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "Gallith: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumavo;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tools::FrontArgs front = tools::ParseFrontArgs(args, true);
    if (!front.error.empty()) return Fail(front.error);
    const bool feedback = gallith::IsFeedbackMode(front.rest);
    const bool restart = !feedback && !front.noRestart;

    gallith::CGallithCore core(lumavo_home(), gallith::ReadUploadSettings(registry::KeyFile()));
    if (front.cancel) {
        if (!feedback) core.CancelCrashReport(restart);
        return 0;
    }
    const gallith::ReportResult result = feedback
                                             ? core.SendFeedback(front.description)
                                             : core.SendCrashReport(front.description, restart);
    switch (result) {
        case gallith::ReportResult::Uploaded:
            return 0;
        case gallith::ReportResult::PackFailed:
            return Fail("the report could not be packed: nothing sent");
        case gallith::ReportResult::UploadFailed:
            return Fail("the upload failed 4 times; the report stays in " + core.ArchivePath());
        case gallith::ReportResult::CredentialsRefused:
            return Fail(
                "the upload user name and password are longer than 127 characters; the report "
                "stays in " +
                core.ArchivePath());
    }
    return 1;
}
