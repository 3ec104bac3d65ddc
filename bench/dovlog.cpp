// dovLog throughput: lines per second to a file and the cost of a line below the module's level,
// beside spdlog's synchronous file logger writing the same lines.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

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
    va_list args;
    va_start(args, format);
    log.Write(level, format, args);
    va_end(args);
}

// spdlog's synchronous file logger with dovLog's line layout ("[IT]11-04 09:05:03.007 - text").
std::shared_ptr<spdlog::logger> make_spdlog(const char* name, bool flush_each_line) {
    auto logger = spdlog::basic_logger_st(name, scratch().path + "/" + name + ".log", true);
    logger->set_pattern("[IT]%m-%d %H:%M:%S.%e - %v");
    logger->set_level(spdlog::level::info);
    if (flush_each_line) logger->flush_on(spdlog::level::trace);
    return logger;
}

constexpr const char* kFormat = "[Morvik] call %d to %s connected, relay %s:%d";

// Lines of `level` through a dovLog manager whose module level is `moduleLevel`.
void dovlog_lines(benchmark::State& state, const char* module, FILE* console, int moduleLevel,
                  int level) {
    auto log = make_dovlog(module, console, moduleLevel);
    int i = 0;
    for (auto _ : state) write(*log, level, kFormat, ++i, "80012345", "10.1.2.3", 7000);
    state.SetItemsProcessed(state.iterations());
}

// The same lines through spdlog at `level` (its logger's level is info).
void spdlog_lines(benchmark::State& state, const char* name, bool flush_each_line,
                  spdlog::level::level_enum level) {
    auto logger = make_spdlog(name, flush_each_line);
    int i = 0;
    for (auto _ : state) {
        logger->log(level, "[Morvik] call {} to {} connected, relay {}:{}", ++i, "80012345",
                    "10.1.2.3", 7000);
    }
    state.SetItemsProcessed(state.iterations());
    spdlog::drop(name);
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

}  // namespace

BENCHMARK(BM_DovLog_FileLine);
BENCHMARK(BM_DovLog_FileLineNoConsole);
BENCHMARK(BM_Spdlog_FileLineFlushed);
BENCHMARK(BM_Spdlog_FileLineBuffered);
BENCHMARK(BM_DovLog_BelowLevel);
BENCHMARK(BM_Spdlog_BelowLevel);
