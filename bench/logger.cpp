// Logger throughput: lines per second to a file and the cost of a suppressed debug line, beside
// spdlog's synchronous file logger writing the same lines.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "log/LogAppenderFile.h"
#include "log/LogCore.h"
#include "log/LogLevel.h"
#include "log/Logger.h"

using namespace VYNFramework;

namespace {

// A scratch folder removed at exit.
struct Scratch {
    std::string path;
    Scratch() {
        char pattern[] = "/tmp/bench_loggerXXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// A core writing only to a size-rotated file (3 files of 16 MiB), as the library's file output.
struct VynFileLog {
    LogAppenderFile file;
    LogCore core;
    Logger log{core, "VYNFramework"};
    explicit VynFileLog(int threshold) {
        file.set_directory(scratch().path);
        file.set_file_limit(3);
        file.set_size_limit(16 << 20);
        core.set_threshold(threshold);
        core.open_appender(file, "vyn");
    }
};

// spdlog's synchronous file logger with the same line layout; flush_each_line matches the
// library's flush after every line.
std::shared_ptr<spdlog::logger> make_spdlog(const char* name, bool flush_each_line) {
    auto logger = spdlog::basic_logger_st(name, scratch().path + "/" + name + ".log", true);
    logger->set_pattern("[IF][%m.%d %H:%M:%S.%e]-[%t(0)][VYNFramework]%v");
    logger->set_level(spdlog::level::info);
    if (flush_each_line) logger->flush_on(spdlog::level::trace);
    return logger;
}

void BM_Vyn_FileLine(benchmark::State& state) {
    VynFileLog vyn(LOG_INFO);
    int i = 0;
    for (auto _ : state)
        vyn.log.info("Transaction %s sent to %s:%d, copy %d", "tid-0012345", "10.1.2.3", 5060, ++i);
    state.SetItemsProcessed(state.iterations());
}

// The library's line building and delivery alone, into an appender that discards the line.
void BM_Vyn_LineToNullAppender(benchmark::State& state) {
    struct Discard : LogAppender {
        void open(const char*) override {}
        void close() override {}
        void write(const char* line) override { benchmark::DoNotOptimize(line); }
    } discard;
    LogCore core;
    core.set_threshold(LOG_INFO);
    core.open_appender(discard, nullptr);
    Logger log(core, "VYNFramework");
    int i = 0;
    for (auto _ : state)
        log.info("Transaction %s sent to %s:%d, copy %d", "tid-0012345", "10.1.2.3", 5060, ++i);
    state.SetItemsProcessed(state.iterations());
}

// spdlog writing the same lines to a file; range(0) 1 flushes after every line, 0 buffers.
void BM_Spdlog_FileLine(benchmark::State& state) {
    const bool flush_each_line = state.range(0) != 0;
    const char* name = flush_each_line ? "spd_flush" : "spd_buffered";
    auto logger = make_spdlog(name, flush_each_line);
    int i = 0;
    for (auto _ : state)
        logger->info("Transaction {} sent to {}:{}, copy {}", "tid-0012345", "10.1.2.3", 5060, ++i);
    state.SetItemsProcessed(state.iterations());
    spdlog::drop(name);
}

void BM_Vyn_SuppressedDebug(benchmark::State& state) {
    VynFileLog vyn(LOG_INFO);
    int i = 0;
    for (auto _ : state) {
        vyn.log.debug("Transaction %s sent to %s:%d, copy %d", "tid-0012345", "10.1.2.3", 5060,
                      ++i);
        benchmark::ClobberMemory();
    }
}

void BM_Spdlog_SuppressedDebug(benchmark::State& state) {
    auto logger = make_spdlog("spd_suppressed", false);
    int i = 0;
    for (auto _ : state) {
        logger->debug("Transaction {} sent to {}:{}, copy {}", "tid-0012345", "10.1.2.3", 5060,
                      ++i);
        benchmark::ClobberMemory();
    }
    spdlog::drop("spd_suppressed");
}

}  // namespace

BENCHMARK(BM_Vyn_FileLine);
BENCHMARK(BM_Vyn_LineToNullAppender);
BENCHMARK(BM_Spdlog_FileLine)->ArgName("flush_each_line")->Arg(1)->Arg(0);
BENCHMARK(BM_Vyn_SuppressedDebug);
BENCHMARK(BM_Spdlog_SuppressedDebug);
