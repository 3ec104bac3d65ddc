/*
 * Sets up, starts and stops two singleton threads, one polling for relay servers and one running
 * detection on them. The functions keep no state of their own beyond a logger: whether a thread
 * runs is asked of the thread itself. Starting does not test that the settings were given, so the
 * caller must initialise first. Stopping goes in the reverse order of starting, detector before
 * poller, and the relay list is dealt with after both.
 */
#include "services/RelayService.h"

#include "comlib/ScopedLock.h"
#include "services/GetRelayServerCallBack.h"
#include "services/GetRelayServerThread.h"
#include "services/VYNModule.h"

namespace VYNFramework {
namespace {

constexpr int kRelayStopWaitMs = 10000;

Logger& relay_service_log() {
    static Logger log("RelayMgr");
    return log;
}

}  // namespace

// The result is the detector's alone; the value receiver and the poll interval stay set even when
// its initialisation fails.
bool InitRelayService(const RelayInitArgs& args, const LogConf& conf) {
    relay_service_log().info("RelayManager InitRelayManager enter");
    VYNModule::instance()->set_value_receiver(GetRelayServerCallBack::instance());
    GetRelayServerThread::instance()->SetInterval(args.get_relay_interval);
    DetectSettings s;
    s.local_user = args.local_user;
    s.local_ip = args.local_ip;
    s.buff_len = args.buff_len;
    s.band_width = args.band_width;
    s.time_len = args.time_len;
    s.display_interval = args.display_interval;
    s.detect_interval = args.detect_interval;
    s.iperf_a = args.iperf_a;
    s.iperf_b = args.iperf_b;
    s.iperf_c = args.iperf_c;
    s.detect_continue = args.detect_continue;
    return DetectRelayServerThread::instance()->Initialise(s, conf);
}

bool StartRelayService() {
    Logger& log = relay_service_log();
    log.info("RelayManager StartRelayManager enter");
    GetRelayServerThread* poller = GetRelayServerThread::instance();
    // A second start is harmless: a thread already running is logged and left as it is, and the
    // other one is still started.
    if (poller->is_running())
        log.info("RelayManager StartRelayManager GetRelayThread %p is running", static_cast<void*>(poller));
    else
        poller->start(nullptr, 0);
    DetectRelayServerThread* detector = DetectRelayServerThread::instance();
    if (detector->is_running())
        log.info("RelayManager StartRelayManager DetectRelayThread %p is running", static_cast<void*>(detector));
    else
        detector->start(nullptr, 0);
    return true;
}

bool StopRelayService() {
    Logger& log = relay_service_log();
    log.info("RelayManager StopRelayManager enter");
    DetectRelayServerThread* detector = DetectRelayServerThread::instance();
    if (detector->is_running()) {
        // The request comes before the wake, so that a thread woken from its sleep already finds
        // it instead of going back to sleep.
        detector->request_stop();
        detector->Wake();
        log.info("DetectRelayThread %p SynStop begin", static_cast<void*>(detector));
        detector->WaitForStop(kRelayStopWaitMs);
        log.info("DetectRelayThread %p Synstop end", static_cast<void*>(detector));
    } else {
        log.error("DetectRelayThread %p is not running", static_cast<void*>(detector));
    }
    // Reports just the poller's stop request: it stays true when the poller was not running, and
    // the detector's stop does not change it.
    bool result = true;
    GetRelayServerThread* poller = GetRelayServerThread::instance();
    if (poller->is_running()) {
        result = poller->request_stop();
        poller->Wake();
        log.info("GetRelayThread %p SynStop begin", static_cast<void*>(poller));
        poller->WaitForStop(kRelayStopWaitMs);
        log.info("GetRelayThread %p SynStop end", static_cast<void*>(poller));
    } else {
        log.error("GetRelayThread %p is not running", static_cast<void*>(poller));
    }
    RelayManager::instance()->CheckRelayList(0);
    log.info("StopRelayManager will clear the RelayServerList.");
    return result;
}

}  // namespace VYNFramework
