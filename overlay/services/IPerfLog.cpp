/*
 * Formats the bandwidth tests' lines and writes them to a log core and file of its own, held in
 * one process-wide state built on first use. Configure sets up that core and file. TestStarted and
 * the function made by Logged both go through Line, which drops a line the core does not admit.
 */
#include "services/IPerfLog.h"

#include <cstdarg>
#include <mutex>
#include <utility>

#include "log/Log.h"
#include "log/LogLevel.h"

namespace VYNFramework {

// Its conversions pair by position and type with the arguments Logged passes, so a change here
// needs the same change there.
const char* const kIPerfReportFormat =
    "[%3d] %4.1f-%4.1f sec %s %s %6.3f ms %d/%d (%.2f%%) %6.3f ms %d %d %.2f%% %d";

namespace {

struct IPerfLogState {
    // Keeps two Configure calls from interleaving; Line does not take it.
    std::mutex configuring;
    LogCore core;
    LogAppenderFile file;
};

// Never freed: a test thread may still report while the process ends.
IPerfLogState& State() {
    static IPerfLogState* state = new IPerfLogState();
    return *state;
}

void Line(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(int level, const char* format, ...) {
    LogCore& core = State().core;
    if (!core.admits(level)) return;
    va_list args;
    va_start(args, format);
    core.vlog(level, "IPerf", format, args);
    va_end(args);
}

}  // namespace

void IPerfLog::Configure(const LogConf& conf) {
    IPerfLogState& state = State();
    std::lock_guard<std::mutex> lock(state.configuring);
    log_configure_own(state.core, state.file, conf);
}

void IPerfLog::TestStarted(const lumavo::bandwidth::ProbeParams& params, int result, int id) {
    // The id counts only when result is 0; a failed start is logged as test -1 with its result at
    // the end.
    Line(LOG_INFO, "%s test %d from %s to %s:%d, %d s at %d K, %d bytes: %d", params.tcp ? "TCP" : "UDP",
         result == 0 ? id : -1, params.client_name.c_str(), params.server_ip.c_str(), params.server_port,
         params.seconds, params.kbit, params.length, result);
}

lumavo::bandwidth::ProbeReportFn IPerfLog::Logged(lumavo::bandwidth::ProbeReportFn report) {
    return [report = std::move(report)](const lumavo::bandwidth::ProbeReport& r) {
        if (!r.error.empty()) {
            Line(LOG_WARN, "test %d: %s", r.test_id, r.error.c_str());
        } else {
            Line(LOG_INFO, kIPerfReportFormat, r.test_id, r.interval_start, r.interval_end,
                 r.bytes_text.c_str(), r.rate_text.c_str(), r.jitter, r.lost, r.total, r.loss_rate, r.delay,
                 r.out_of_order, r.late, r.late_rate, r.total_length);
        }
        // An empty report function is allowed: the test is then only logged.
        if (report) report(r);
    };
}

}  // namespace VYNFramework
