/*
 * Adapts C-style bandwidth calls to the one probe service of the process. The UDP and TCP starters
 * share a helper that checks the arguments, packs them into probe parameters and wraps the C
 * callback so that a report is spread over its arguments. The id written by a start is the one the
 * matching stop call takes. Log setup is separate and goes to IPerfLog.
 */
#include "api/IPerfShim.h"

#include <algorithm>
#include <cstring>

#include "platform/bandwidth/ProbeService.h"
#include "services/IPerfLog.h"

using lumavo::bandwidth::ProbeParams;
using lumavo::bandwidth::ProbeReport;
using lumavo::bandwidth::ProbeService;

using VYNFramework::IPerfLog;
using VYNFramework::kIPerfReportFormat;

int InitIPerf(int, int, const char*, int, IPerfLogBlock block) {
    // The block is a LogConf of the 32-bit layout's size: its leading bytes, the rest zero.
    unsigned char raw[sizeof(VYNFramework::LogConf)] = {};
    // The smaller size wins: a longer LogConf keeps zeros at its end, a shorter one drops the
    // block's surplus bytes.
    std::memcpy(raw, block.bytes, std::min(sizeof block.bytes, sizeof raw));
    VYNFramework::LogConf conf;
    std::memcpy(static_cast<void*>(&conf), raw, sizeof conf);
    // The bytes come from the caller and may lack a terminator, so the last character is forced to
    // zero.
    conf.name[sizeof conf.name - 1] = '\0';
    IPerfLog::Configure(conf);
    return 0;
}

int StartIPerfServer(int, int, int port, int) {
    // Checked before the cast to 16 bits, which would turn 65536 into 0.
    if (port <= 0 || port > 65535) return -1;
    return ProbeService::process().StartServer("0.0.0.0", static_cast<uint16_t>(port), nullptr);
}

int StopIPerfServer(int server_id) { return ProbeService::process().StopServer(server_id); }

int StopIPerfService() {
    ProbeService::process().StopAll();
    return 0;
}

namespace {

// Starts a UDP or TCP test whose one report goes to `report` with the C values.
int start_iperf_test(bool tcp, const char* client, const char* server, int port, int interval,
                     int seconds, int kbit, int length, IPerfReportCallback report, int* id) {
    // The server and the id pointer are required; a null client becomes an empty text, and a null
    // callback only means that no report is passed on.
    if (server == nullptr || id == nullptr || port <= 0 || port > 65535) return -1;
    ProbeParams params{client != nullptr ? client : "", server, static_cast<uint16_t>(port),
                       interval, seconds, kbit, length, tcp};
    // StartUdp serves both kinds of test; the tcp flag, last in params, tells them apart.
    const int result = ProbeService::process().StartUdp(
        params,
        IPerfLog::Logged([report](const ProbeReport& r) {
            if (report == nullptr) return;
            // A failed test puts its error text in the place of the format. The texts belong to
            // the report, so a callback that wants to keep them has to copy them. The test id
            // fills both the interval id and the last argument.
            report(r.error.empty() ? kIPerfReportFormat : r.error.c_str(), r.test_id,
                   r.interval_start, r.interval_end, r.bytes_text.c_str(), r.rate_text.c_str(),
                   r.jitter, r.lost, r.total, r.loss_rate, r.delay, r.out_of_order, r.late,
                   r.late_rate, r.total_length, r.test_id);
        }),
        id);
    IPerfLog::TestStarted(params, result, *id);
    return result;
}

}  // namespace

int DoIPerfUDPOperate(const char* client, const char* server, int port, int interval, int seconds,
                      int kbit, int length, IPerfReportCallback report, int* id) {
    return start_iperf_test(false, client, server, port, interval, seconds, kbit, length, report, id);
}

int DoIPerfTCPOperate(const char* client, const char* server, int port, int interval, int seconds,
                      int kbit, int length, IPerfReportCallback report, int* id) {
    return start_iperf_test(true, client, server, port, interval, seconds, kbit, length, report, id);
}

int DoStopIPerfOperate(int id) { return ProbeService::process().Stop(id); }

void SetIPerfSecondMs(int ms) { ProbeService::process().set_second_ms(ms); }
