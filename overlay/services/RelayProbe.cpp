/*
 * Adapts the detector's probe interface to the process-wide ProbeService, adding logging when
 * tests start and report.
 */
#include "services/RelayProbe.h"

#include "platform/bandwidth/ProbeService.h"
#include "services/IPerfLog.h"

namespace VYNFramework {
namespace {

class ProcessRelayProbe : public RelayProbe {
public:
    // The probe's only set-up is its log.
    int InitIPerf(int, int, const std::string&, int, const LogConf& conf) override {
        IPerfLog::Configure(conf);
        return 0;
    }
    int DoIPerfUDPOperate(const lumavo::bandwidth::ProbeParams& params,
                          lumavo::bandwidth::ProbeReportFn report, int* id) override {
        // The report callback is wrapped before the start, so that reports pass through IPerfLog
        // from the first one. `report` is moved from here and must not be used afterwards.
        const int result = service().StartUdp(params, IPerfLog::Logged(std::move(report)), id);
        // Logged whether or not the start succeeded; a null `id` is logged as -1.
        IPerfLog::TestStarted(params, result, id ? *id : -1);
        return result;
    }
    int DoStopIPerfOperate(int id) override { return service().Stop(id); }
    int StopIPerfService() override {
        service().StopAll();
        return 0;
    }

private:
    static lumavo::bandwidth::ProbeService& service() {
        return lumavo::bandwidth::ProbeService::process();
    }
};

}  // namespace

RelayProbe* RelayProbe::process() {
    static ProcessRelayProbe probe;
    return &probe;
}

}  // namespace VYNFramework
