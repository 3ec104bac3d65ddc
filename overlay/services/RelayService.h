// RelayService: the life cycle behind the relay exports: InitRelayManager configures the poll
// thread and the detector, StartRelayManager starts both, StopRelayManager stops them and
// empties the manager's lists.
#pragma once

#include <string>

#include "log/LogConf.h"
#include "services/DetectRelayServerThread.h"

namespace VYNFramework {

struct RelayInitArgs {
    std::string local_user;
    std::string area;
    int buff_len = 0;
    int band_width = 0;
    int time_len = 0;
    int display_interval = 0;
    int iperf_c = 0;
    std::string local_ip;
    int get_relay_interval = 0;
    int detect_interval = 0;
    int iperf_a = 0;
    int iperf_b = 0;
    int reserved = 0;
    bool detect_continue = false;
};

// Any thread; the library's singletons. Init may be called again (the settings are replaced).
bool InitRelayService(const RelayInitArgs& args, const LogConf& conf);
bool StartRelayService();
bool StopRelayService();

}  // namespace VYNFramework
