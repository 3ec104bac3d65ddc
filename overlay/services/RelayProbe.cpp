#include "services/RelayProbe.h"

#include "platform/bandwidth/ProbeService.h"

namespace VYNFramework {
namespace {

class ProcessRelayProbe : public RelayProbe {
public:
    // The probe needs no set-up of its own.
    int InitIPerf(int, int, const std::string&, int, const LogConf&) override { return 0; }
    int DoIPerfUDPOperate(const lumavo::bandwidth::ProbeParams& params,
                          lumavo::bandwidth::ProbeReportFn report, int* id) override {
        return service().StartUdp(params, std::move(report), id);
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
