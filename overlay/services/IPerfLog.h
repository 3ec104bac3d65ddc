// The bandwidth layer's own log: a logging system apart from the overlay library's (its own core
// and file appender), set up by InitIPerf from the LogConf it is given. Every InitIPerf configures
// it again (a new folder, name or level takes effect at once); it writes nothing before the first.
// Lines: each test's start and its report. Any thread.
#pragma once

#include "log/LogConf.h"
#include "platform/bandwidth/ProbeReport.h"
#include "platform/bandwidth/ProbeService.h"

namespace VYNFramework {

// The report's line as the measurement library prints it (format of a completed test).
extern const char* const kIPerfReportFormat;

class IPerfLog {
public:
    static void Configure(const LogConf& conf);
    static void TestStarted(const lumavo::bandwidth::ProbeParams& params, int result, int id);
    // `report` with the report logged first.
    static lumavo::bandwidth::ProbeReportFn Logged(lumavo::bandwidth::ProbeReportFn report);
};

}  // namespace VYNFramework
