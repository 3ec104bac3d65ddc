// RelayProbe: the bandwidth tests the relay detector runs (our probe in place of Harnel), behind
// one seam so that the detector can be stepped against a fake.
#pragma once

#include <string>

#include "log/LogConf.h"
#include "platform/bandwidth/ProbeReport.h"
#include "platform/bandwidth/ProbeTest.h"

namespace VYNFramework {

// Any thread. Reports come on the probe's threads, one per started test.
class RelayProbe {
public:
    virtual ~RelayProbe() = default;
    // 0 on success.
    virtual int InitIPerf(int a, int b, const std::string& local_ip, int c, const LogConf& conf) = 0;
    // 0 when the test started; its id is then in *id.
    virtual int DoIPerfUDPOperate(const lumavo::bandwidth::ProbeParams& params,
                                  lumavo::bandwidth::ProbeReportFn report, int* id) = 0;
    // Signals a test to stop (never waits).
    virtual int DoStopIPerfOperate(int id) = 0;
    // Stops every test and waits for them.
    virtual int StopIPerfService() = 0;

    // The probe of the process (lumavo::bandwidth::ProbeService::process()).
    static RelayProbe* process();
};

}  // namespace VYNFramework
