// Ulmar: zips the call agent's logs with a description and posts them to the log-upload
// service. Started without options it shows its dialog; the command-line front stays:
//   Ulmar --send [--description=TEXT]    or    Ulmar --cancel
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/FrontArgs.h"
#include "tools/logs/SignalStop.h"
#include "tools/logs/UlmarCore.h"
#include "tools/logs/UlmarDlg.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "Ulmar: %s\n", message.c_str());
    return 1;
}

int RunDialog(int argc, char** argv) {
    QApplication app(argc, argv);
    lumavo::ulmar::CUlmarCore core;
    lumavo::ulmar::CUlmarDlg dialog(core);
    dialog.RunAsProgram();
    const auto& result = dialog.Result();
    if (!result || *result == lumavo::ulmar::UploadLogsResult::Sent) return 0;
    return Fail(*result == lumavo::ulmar::UploadLogsResult::PackFailed
                    ? "the logs could not be packed: nothing sent"
                    : "stopped before an upload succeeded");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumavo;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tools::FrontArgs front = tools::ParseFrontArgs(args, false);
    if (!front.given) return RunDialog(argc, argv);
    if (!front.error.empty()) return Fail(front.error);
    if (front.cancel) return 0;

    ulmar::CUlmarCore core;
    if (!core.HasLogDir()) {
        return Fail("there is no log folder " + core.LogDir() + ": nothing sent");
    }
    core.SetDescription(front.description);
    core.WriteUserDescribe();

    ulmar::SignalStop stop;
    ulmar::HttpUploadOptions options;
    options.stop = &stop.Flag();
    switch (core.UploadLogs(stop, options)) {
        case ulmar::UploadLogsResult::Sent:
            return 0;
        case ulmar::UploadLogsResult::PackFailed:
            return Fail("the logs could not be packed: nothing sent");
        case ulmar::UploadLogsResult::Stopped:
            return Fail("stopped before an upload succeeded");
    }
    return 1;
}
