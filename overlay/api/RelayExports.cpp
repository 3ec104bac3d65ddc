// The relay exports (InitRelayManager .. GetUpBandWidth) and the bandwidth-test pass-throughs.
#include <algorithm>
#include <string>
#include <vector>

#include "api/VYNRelay.h"
#include "services/RelayManager.h"
#include "services/RelayService.h"

using namespace VYNFramework;

// Packs the long parameter list into one RelayInitArgs by name. Many neighbouring parameters are
// ints, so two swapped arguments would still compile; keep the order here equal to the declaration
// in the header.
bool InitRelayManager(const char* local_user, const char* area, int buff_len, int band_width,
                      int time_len, int display_interval, int iperf_c, const char* local_ip,
                      int get_relay_interval, int detect_interval, int iperf_a, int iperf_b,
                      int reserved, bool detect_continue, const LogConf* log_conf) {
    RelayInitArgs args;
    // Null texts become empty ones, here and for area and local_ip, so that the arguments never
    // carry a null text on to InitRelayService.
    args.local_user = local_user != nullptr ? local_user : "";
    args.area = area != nullptr ? area : "";
    args.buff_len = buff_len;
    args.band_width = band_width;
    args.time_len = time_len;
    args.display_interval = display_interval;
    args.iperf_c = iperf_c;
    args.local_ip = local_ip != nullptr ? local_ip : "";
    args.get_relay_interval = get_relay_interval;
    args.detect_interval = detect_interval;
    args.iperf_a = iperf_a;
    args.iperf_b = iperf_b;
    args.reserved = reserved;
    args.detect_continue = detect_continue;
    // A null log_conf is replaced by a default-constructed LogConf, because the service call needs
    // an object.
    return InitRelayService(args, log_conf != nullptr ? *log_conf : LogConf{});
}

bool StartRelayManager() { return StartRelayService(); }

bool SetDetectContinue(bool on) {
    // Acts on the detector's single instance directly, without going through the relay service
    // functions that start and stop the threads.
    DetectRelayServerThread::instance()->SetDetectContinue(on);
    return true;
}

bool GetRelayServer(const char** excluded, int count, iRelayServer* out, int max, int* out_count) {
    // Zeroed before any check, so each return of false leaves a count of 0 and a caller that loops
    // over the count reads nothing.
    if (out_count != nullptr) *out_count = 0;
    if (out == nullptr || excluded == nullptr || out_count == nullptr) return false;
    std::vector<std::string> leave_out;
    // The list ends at count or at the first null, whichever comes first: {"a", null, "b"} with
    // count 3 leaves out only "a". A count of 0 or less gives an empty list.
    for (int i = 0; i < count && excluded[i] != nullptr; ++i) leave_out.emplace_back(excluded[i]);
    std::vector<iRelayServer> chosen;
    if (!RelayManager::instance()->GetRelayServer(chosen, leave_out, max)) return false;
    // Bounds the copy by the caller's room even if the manager returned more: 5 relays with max 3
    // copy 3. The inner max turns a negative room into 0; otherwise the end iterator below would
    // lie before begin().
    const int copied = std::min(static_cast<int>(chosen.size()), std::max(max, 0));
    std::copy(chosen.begin(), chosen.begin() + copied, out);
    *out_count = copied;
    return true;
}

bool StopRelayManager() { return StopRelayService(); }

int GetUpBandWidth(int* current, int* maximum) {
    return RelayManager::instance()->GetUpBandWidth(current, maximum);
}

int startIPerfServer(int a1, int a2, const char* a3, int a4, int b1, int b2, int b3, int b4,
                     IPerfLogBlock block) {
    // The a values and the log block set the probe up, the b values describe the server. The
    // set-up has to succeed first, and with b3 equal to 0 the call ends after it and returns 0.
    const int result = InitIPerf(a1, a2, a3, a4, block);
    if (result == 0 && b3 != 0) return StartIPerfServer(b1, b2, b3, b4);
    return result;
}

// The value -1 stands for the whole service; any other x is handed on to stop a single server.
int stopIPerfServer(int x) { return x == -1 ? StopIPerfService() : StopIPerfServer(x); }

int doIPerfUDPOperate(const char* client, const char* server, int port, int interval, int seconds,
                      int kbit, int length, IPerfReportCallback report, int* id) {
    return DoIPerfUDPOperate(client, server, port, interval, seconds, kbit, length, report, id);
}

int doIPerfTCPOperate(const char* client, const char* server, int port, int interval, int seconds,
                      int kbit, int length, IPerfReportCallback report, int* id) {
    return DoIPerfTCPOperate(client, server, port, interval, seconds, kbit, length, report, id);
}

int doStopIPerfOperate(int id) { return DoStopIPerfOperate(id); }
