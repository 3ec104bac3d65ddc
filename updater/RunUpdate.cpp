/*
 * Takes an update from its URL to an announced package. An address that cannot be fetched ends the
 * run before a folder is made. Each attempt then downloads, verifies what stands at the output
 * path, and either announces it or deletes it and tries again.
 */
#include "updater/RunUpdate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/home/Home.h"
#include "platform/ipc/PostClassMessage.h"
#include "updater/DownloadPackage.h"
#include "updater/VerifyPackage.h"

namespace lumavo::estran {

int RunUpdate(const UpdateArgs& args, const Timeouts& timeouts) {
    if (const std::string problem = PackageUrlProblem(args.url); !problem.empty()) {
        std::fprintf(stderr, "Estran: cannot fetch the package: %s\n", problem.c_str());
        return 1;
    }
    const std::string home = lumavo_home();
    if (home.empty()) return 0;  // nowhere to put the package
    const std::string folder = home + "/update";
    ::mkdir(folder.c_str(), 0755);  // an existing folder or a failure shows in the attempts

    DownloadOptions options;
    options.timeouts = timeouts;
    // Holding `args` by reference works because DownloadPackage blocks until its workers have
    // ended.
    options.accept = [&args](const std::string& joined) { return VerifyPackage(joined, args.digest) == 0; };
    for (int attempt = 0; attempt < kUpdateAttempts; ++attempt) {
        std::string outputPath;
        // The result is not used: `outputPath` is set before any network traffic, so a file under
        // that name is verified even when the call returns false.
        DownloadPackage(args.url, folder, outputPath, "", 0, kUpdateSegments, options);
        if (!outputPath.empty() && VerifyPackage(outputPath, args.digest) == 0) {
            ipc::PostClassMessage(kMainFrameClass, {kPackageDownloadedMessage, 0, 0});
            return 0;
        }
        if (!outputPath.empty()) ::unlink(outputPath.c_str());
    }
    std::fprintf(stderr, "Estran: no verified package after %d attempts\n", kUpdateAttempts);
    return 1;
}

}  // namespace lumavo::estran
