// DetectRelayServerThread: measures the relay manager's relays one at a time with short UDP
// probe tests, turns each report into the relay's values and score, and measures the client's
// upload bandwidth against relays, kept in the host-cache file so that it is measured again only
// after the record's days.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "comlib/Mutex.h"
#include "comlib/SafeMap.h"
#include "comlib/SingleEvent.h"
#include "comlib/Thread.h"
#include "log/Logger.h"
#include "services/RelayManager.h"
#include "services/RelayProbe.h"
#include "services/UpLoadBandFile.h"

namespace VYNFramework {

// The values InitRelayManager hands over.
struct DetectSettings {
    std::string local_user;
    std::string local_ip;
    int buff_len = -1;          // bytes per datagram
    int band_width = -1;        // K of a relay test
    int time_len = -1;          // seconds one test lasts
    int display_interval = -1;  // seconds between interim reports
    int detect_interval = -1;   // seconds between relay tests
    int iperf_a = 0, iperf_b = 0, iperf_c = -1;  // for InitIPerf
    bool detect_continue = false;
};

// Threads: the detector thread runs the loop; the probe's threads deliver reports; any thread may
// switch measuring, wake, or write the record. A report that arrives before its test's id was
// registered is kept and handled at registration. Upload tests wait at most their duration and
// 10000 ms; one without data counts as its relay's failure.
class DetectRelayServerThread : public comLib::Thread {
public:
    static constexpr int kUploadBand = 800;  // K of an upload test

    DetectRelayServerThread(RelayManager& manager, RelayProbe* probe = nullptr);
    ~DetectRelayServerThread() override;

    // The library's detector (over the library's manager and the process probe).
    static DetectRelayServerThread* instance();

    // Stores the settings and calls InitIPerf; true when it returned 0.
    bool Initialise(const DetectSettings& settings, const LogConf& conf);
    void SetDetectContinue(bool on);
    bool detect_continue() const { return m_bDetectContinue.load(); }
    void Wake() { m_wake.set(); }
    // Waits up to `ms` for the thread's end; true (and joined) when it ended.
    bool WaitForStop(int ms);

    // The record's path ("HOSTCACHE" in the current folder by default).
    void set_host_cache_path(const std::string& path);
    std::string host_cache_path() const;
    // Receives the result line of every test (none by default).
    void set_result_receiver(std::function<void(const std::string&)> receiver);

    // Record commands of the super node: 0, or 1 when the record could not be written.
    int SetUpLoadBandInterval(int days);
    int SetUpLoadBandDetectCount(int count);
    // True when more than `days` days passed since `previous` (measure again).
    bool CheckUpLoadBand(int64_t previous, int days, int64_t now);
    // Reads the record into *record; true when it is fresh.
    bool ReadUpLoadBand(UpLoadBandRecord* record);
    void WriteUpLoadBand(const UpLoadBandRecord& record);

    // The loop's parts, public so that tests can step them without the thread (set_stepping).
    void set_stepping(bool on) { m_stepping.store(on); }
    void BeginLoop();
    void Step();
    void UploadCheck();
    bool DetectUpLoadBand(int count);

protected:
    void run(void* arg) override;

private:
    enum class TestKind { kRelay, kUpload };
    struct Early {
        TestKind kind;
        lumavo::bandwidth::ProbeReport report;
    };

    bool Active() const { return is_running() || m_stepping.load(); }
    DetectSettings settings() const;
    void StartRelayTest(const RelayServer& relay);
    // Records a started test (and its band for an upload test); handles a report that came early.
    void Register(int id, const std::string& address, int band);
    void OnReport(TestKind kind, const lumavo::bandwidth::ProbeReport& report);
    void getudpReport(const lumavo::bandwidth::ProbeReport& report);
    void getUpLoadBandReport(const lumavo::bandwidth::ProbeReport& report);
    void ReportDetectResult(int id, const std::string& address, float loss, float jitter,
                            float delay, float late, int lost, int total, int band);
    // Reads the record (zeros without a file), replaces one field and writes it: 0, or 1.
    int ReplaceRecordField(int32_t UpLoadBandRecord::*field, int value);
    // Ends an upload test whose report did not come in time.
    void ExpireUpload(int id, const std::string& address);
    lumavo::bandwidth::ProbeReportFn ReportFn(TestKind kind);
    void WaitStep();

    Logger m_log{"DetectRelayServerThread"};
    RelayManager& m_manager;
    RelayProbe* m_probe;  // not owned
    mutable std::mutex m_settings_lock;
    DetectSettings m_settings;                                // guarded by m_settings_lock
    std::string m_host_cache_path = "HOSTCACHE";              // guarded by m_settings_lock
    std::function<void(const std::string&)> m_result_receiver;  // guarded by m_settings_lock
    std::atomic<bool> m_bDetectContinue{false};
    std::atomic<bool> m_stepping{false};
    comLib::SingleEvent m_wake{false, false};
    int m_counter = 0;  // the loop's elapsed seconds (detector thread)

    // Test id -> relay address (relay and upload tests), test id -> band (upload tests).
    comLib::SafeMap<int, std::string> g_mapTransId2RelayAddress;
    comLib::SafeMap<int, int> g_mapTransId2Band;
    comLib::Mutex m_register_lock;    // registration against early reports; the cancel address
    std::map<int, Early> m_early;     // guarded by m_register_lock
    std::map<int, bool> m_forgotten;  // expired upload tests; guarded by m_register_lock
    std::string m_strCancelRelay;     // guarded by m_register_lock
};

}  // namespace VYNFramework
