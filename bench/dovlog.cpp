// dovLog throughput: lines per second to a file and the cost of a line below the module's level,
// beside spdlog's thread-safe synchronous file logger writing the same lines; a line below the
// level also on 4 threads at once. The end of the report sets each dovLog row beside its spdlog
// row:
//   taskset -c 3 bench_dovlog --benchmark_filter='threads:1$' --benchmark_repetitions=9
//       --benchmark_enable_random_interleaving=true
//   taskset -c 2-5 bench_dovlog --benchmark_filter='threads:4' ...
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "RatioReporter.h"
#include "dovlog/CLogManager.h"
#include "dovlog/LogLevel.h"
#include "platform/registry/KeyFile.h"

namespace {

// A scratch folder (log files and key file) and a level table, removed at exit.
struct Scratch {
    std::string path;
    std::string table = "/dovlog-bench-" + std::to_string(getpid());
    FILE* devNull = std::fopen("/dev/null", "w");
    Scratch() {
        char pattern[] = "/tmp/bench_dovlogXXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
        lumavo::registry::KeyFile(path + "/registry.reg")
            .WriteString("SOFTWARE\\Halvenor\\LogManager", "LogPath", path);
    }
    ~Scratch() {
        std::fclose(devNull);
        shm_unlink(table.c_str());
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// A manager of `module` writing <scratch>/<module>.log and printing each line to `console`, as
// the exported functions do; the module's level is `level`.
std::unique_ptr<dovlog::CLogManager> make_dovlog(const char* module, FILE* console, int level) {
    dovlog::LogEnvironment env = dovlog::LogEnvironment::System();
    env.keyFilePath = scratch().path + "/registry.reg";
    env.levelTableName = scratch().table;
    env.console = console;
    auto log = std::make_unique<dovlog::CLogManager>(std::move(env));
    log->Initialize(module);
    log->Open(nullptr);
    log->SetLogLevel(level);
    return log;
}

// What Log::WInfo and Log::WDebug do once they have the process's manager.
void write(dovlog::CLogManager& log, int level, const char* format, ...) {
    if (!log.Enabled(level)) return;
    va_list args;
    va_start(args, format);
    log.Write(level, format, args);
    va_end(args);
}

// spdlog's thread-safe synchronous file logger with dovLog's line layout
// ("[IT]11-04 09:05:03.007 - text").
std::shared_ptr<spdlog::logger> make_spdlog(const char* name, bool flush_each_line) {
    auto logger = spdlog::basic_logger_mt(name, scratch().path + "/" + name + ".log", true);
    logger->set_pattern("[IT]%m-%d %H:%M:%S.%e - %v");
    logger->set_level(spdlog::level::info);
    if (flush_each_line) logger->flush_on(spdlog::level::trace);
    return logger;
}

constexpr const char* kFormat = "[Morvik] call %d to %s connected, relay %s:%d";

// One object per name for the whole program: the threads of a threaded row share one, as the
// threads of a process do, and repeated rows find theirs again.
template <class T, class Make>
T& shared_by_name(const std::string& name, Make make) {
    static std::mutex mutex;
    static std::map<std::string, T> objects;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = objects.find(name);
    if (it == objects.end()) it = objects.emplace(name, make()).first;
    return it->second;
}

// Lines of `level` through a dovLog manager whose module level is `moduleLevel`.
void dovlog_lines(benchmark::State& state, const char* module, FILE* console, int moduleLevel,
                  int level) {
    dovlog::CLogManager& log = *shared_by_name<std::unique_ptr<dovlog::CLogManager>>(
        module, [&] { return make_dovlog(module, console, moduleLevel); });
    int i = 0;
    for (auto _ : state) write(log, level, kFormat, ++i, "80012345", "10.1.2.3", 7000);
    state.SetItemsProcessed(state.iterations());
}

// The same lines through spdlog at `level` (its logger's level is info).
void spdlog_lines(benchmark::State& state, const char* name, bool flush_each_line,
                  spdlog::level::level_enum level) {
    spdlog::logger& logger = *shared_by_name<std::shared_ptr<spdlog::logger>>(
        name, [&] { return make_spdlog(name, flush_each_line); });
    int i = 0;
    for (auto _ : state) {
        logger.log(level, "[Morvik] call {} to {} connected, relay {}:{}", ++i, "80012345",
                   "10.1.2.3", 7000);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DovLog_FileLine(benchmark::State& state) {
    dovlog_lines(state, "line", scratch().devNull, dovlog::kLevelAll, dovlog::kLevelInfo);
}

void BM_DovLog_FileLineNoConsole(benchmark::State& state) {
    dovlog_lines(state, "quiet", nullptr, dovlog::kLevelAll, dovlog::kLevelInfo);
}

void BM_DovLog_BelowLevel(benchmark::State& state) {
    dovlog_lines(state, "below", scratch().devNull, dovlog::kLevelInfo, dovlog::kLevelDebug);
}

void BM_Spdlog_FileLineFlushed(benchmark::State& state) {
    spdlog_lines(state, "spd_flushed", true, spdlog::level::info);
}

void BM_Spdlog_FileLineBuffered(benchmark::State& state) {
    spdlog_lines(state, "spd_buffered", false, spdlog::level::info);
}

void BM_Spdlog_BelowLevel(benchmark::State& state) {
    spdlog_lines(state, "spd_below", false, spdlog::level::debug);
}

// dovLog's rows against spdlog's: written lines against spdlog flushing every line, suppressed
// lines against spdlog's suppressed lines with as many threads.
std::string spdlog_row(const std::string& row) {
    const std::string threads = row.substr(row.find('/'));
    if (row.rfind("BM_DovLog_FileLine", 0) == 0) return "BM_Spdlog_FileLineFlushed" + threads;
    if (row.rfind("BM_DovLog_BelowLevel", 0) == 0) return "BM_Spdlog_BelowLevel" + threads;
    return "";
}

}  // namespace

BENCHMARK(BM_DovLog_FileLine)->Threads(1);
BENCHMARK(BM_DovLog_FileLineNoConsole)->Threads(1);
BENCHMARK(BM_Spdlog_FileLineFlushed)->Threads(1);
BENCHMARK(BM_Spdlog_FileLineBuffered)->Threads(1);
BENCHMARK(BM_DovLog_BelowLevel)->Threads(1);
BENCHMARK(BM_Spdlog_BelowLevel)->Threads(1);
// Four threads: lines per second of wall time.
BENCHMARK(BM_DovLog_BelowLevel)->Threads(4)->UseRealTime();
BENCHMARK(BM_Spdlog_BelowLevel)->Threads(4)->UseRealTime();

int main(int argc, char** argv) {
    return lumavo::bench::RunWithRatios(argc, argv, spdlog_row);
}
