// Estran's segmented download of a 200 MB file from nginx on loopback, join included, beside the
// curl program writing the same file into the same folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "testing/nginx/NginxServer.h"
#include "testing/process/ChildProcess.h"
#include "updater/DownloadPackage.h"
#include "updater/tests/DownloadFixture.h"

namespace {

using lumavo::estran::testing::TempFolder;

// 200 * 1048576 = 209715200 bytes.
constexpr size_t kPackageBytes = 200u << 20;
constexpr char kName[] = "package.bin";

// Members are destroyed in reverse order, so the nginx object goes before the folder it serves.
struct Served {
    TempFolder root;
    TempFolder out;
    std::unique_ptr<lumavo::doubles::NginxServer> nginx;

    Served() {
        // The package is on disk before nginx is created, so it is there for the first request.
        lumavo::estran::testing::WriteFile(root / kName, lumavo::estran::testing::PackageBytes(kPackageBytes, 7));
        nginx = std::make_unique<lumavo::doubles::NginxServer>(root.path());
    }
};

Served& Server() {
    // Built on the first call and shared by both benchmarks, so the package is written once per
    // run.
    static Served served;
    return served;
}

void BM_DownloadPackage(benchmark::State& state) {
    Served& served = Server();
    if (!served.nginx->Running()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    const std::string url = served.nginx->Url(kName);
    for (auto _ : state) {
        std::string output;
        // The call reports the file it wrote through output, which is the path removed below. The
        // last argument is the row's Arg: 1, 4 or 8.
        if (!lumavo::estran::DownloadPackage(url, served.out.path(), output, "", 0,
                                             static_cast<int>(state.range(0)))) {
            state.SkipWithError("download failed");
            return;
        }
        // Deleting the package is not timed, and the next iteration starts without the previous
        // file.
        state.PauseTiming();
        std::filesystem::remove(output);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}
// Wall time is the measure here, since CPU time of the main thread would miss the time spent
// waiting for the network.
BENCHMARK(BM_DownloadPackage)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlProgram(benchmark::State& state) {
    Served& served = Server();
    if (!served.nginx->Running()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    const std::string url = served.nginx->Url(kName);
    const std::string output = served.out / kName;
    for (auto _ : state) {
        // Starting the process and waiting for its exit are both inside the timed part. A non-zero
        // result from Wait() ends the row with an error.
        lumavo::doubles::ChildProcess curl({"/usr/bin/curl", "-s", "-o", output, url});
        if (curl.Wait(std::chrono::seconds(60)) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        state.PauseTiming();
        std::filesystem::remove(output);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}
// curl works in a child process, whose CPU time isn't counted as this one's, so this row needs
// wall time as well.
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
