/*
 * Runs a timed loop that probes one relay per interval and, when the stored record is stale, first
 * measures upload bandwidth. Starting a test only yields an id. The result comes back later
 * through a callback, and two maps keyed by that id say which relay the test belongs to and
 * whether an upload test is still pending. Register and OnReport meet under one lock, because
 * either can come first. The report handlers feed the manager, whose current band then decides
 * whether the upload check is finished. Initialise must supply the settings before the thread
 * starts, since the loop reads its interval from them at once.
 */
#include "services/DetectRelayServerThread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "comlib/ScopedLock.h"
#include "services/RelayTiming.h"

namespace VYNFramework {
namespace {

using lumavo::bandwidth::ProbeParams;
using lumavo::bandwidth::ProbeReport;

// Serves both as the length of a step wait and as the amount Step adds to the counter; the two
// must agree for the counter to approximate seconds.
constexpr int kDetectStepSeconds = 5;
constexpr int kUploadGraceMs = 10000;
constexpr int64_t kSecondsPerDay = 86400;
constexpr size_t kEarlyReportsMax = 64;
constexpr size_t kServerAddressSize = 16;  // a dotted IPv4 address and its zero

const char* detect_isp_name(int isp) {
    switch (isp) {
        case kIspLiantong: return "LIANTONG";
        case kIspDianxin: return "DIANXIN";
        case kIspOther: return "BGP";
        default: return "Default";
    }
}

// Only chooses which log line a report gets. The handlers pass on the values of a report with an
// error as well.
bool report_valid(const ProbeReport& r) { return r.error.empty() && (r.lost != 0 || r.total != 0); }

int64_t detect_now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

DetectRelayServerThread::DetectRelayServerThread(RelayManager& manager, RelayProbe* probe)
    : m_manager(manager), m_probe(probe != nullptr ? probe : RelayProbe::process()) {}

// A process ending with the thread still running (no StopRelayManager) must not wait out its
// sleep: stop and wake it, then join.
DetectRelayServerThread::~DetectRelayServerThread() {
    request_stop();
    Wake();
    join();
}

DetectRelayServerThread* DetectRelayServerThread::instance() {
    static DetectRelayServerThread detector(*RelayManager::instance());
    return &detector;
}

bool DetectRelayServerThread::Initialise(const DetectSettings& settings, const LogConf& conf) {
    {
        // Settings and switch are stored before the probe is initialised, so they stay in force
        // even when InitIPerf fails and false is returned.
        std::lock_guard<std::mutex> guard(m_settings_lock);
        m_settings = settings;
    }
    m_bDetectContinue.store(settings.detect_continue);
    return m_probe->InitIPerf(settings.iperf_a, settings.iperf_b, settings.local_ip,
                              settings.iperf_c, conf) == 0;
}

// Returns a copy, so a caller works on one consistent set of values without holding the lock
// during a test.
DetectSettings DetectRelayServerThread::settings() const {
    std::lock_guard<std::mutex> guard(m_settings_lock);
    return m_settings;
}

void DetectRelayServerThread::set_host_cache_path(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_settings_lock);
    m_host_cache_path = path;
}

std::string DetectRelayServerThread::host_cache_path() const {
    std::lock_guard<std::mutex> guard(m_settings_lock);
    return m_host_cache_path;
}

void DetectRelayServerThread::set_result_receiver(std::function<void(const std::string&)> receiver) {
    std::lock_guard<std::mutex> guard(m_settings_lock);
    m_result_receiver = std::move(receiver);
}

bool DetectRelayServerThread::WaitForStop(int ms) {
    int signal = 0;
    // The join follows only a received end signal, so this call does not block much beyond the
    // given time. After a timeout the thread is still unjoined and the call can be repeated.
    const bool ended = m_stopped.pop(signal, ms);
    m_log.debug("DetectRelayServerThread pop v=%d,bRet=%d", signal, ended ? 1 : 0);
    if (ended) join();
    return ended;
}

// No wait once stopped: a loop that reaches its step wait after the stop's wake-up ends at once.
void DetectRelayServerThread::WaitStep() {
    if (Active()) m_wake.wait(relay_ms(kDetectStepSeconds * 1000));
}

// ---- the loop ----

void DetectRelayServerThread::run(void* arg) {
    (void)arg;
    BeginLoop();
    while (is_running()) {
        Step();
        WaitStep();
        m_log.debug("DetectRelayServerThread running now nTotalDetectInterval=%d,m_nDetectInterval=%d...",
                    m_counter, settings().detect_interval);
    }
    m_log.info("======================m_bRunning=%d,DetectRelayServerThread exit", is_running() ? 1 : 0);
    {
        // Tests still in flight end with the thread: a band left registered would hold the next
        // start's upload check for ever.
        comLib::ScopedLock guard(m_register_lock);
        g_mapTransId2RelayAddress.clear();
        g_mapTransId2Band.clear();
        m_early.clear();
    }
    m_probe->StopIPerfService();
}

void DetectRelayServerThread::BeginLoop() {
    // Starting at the full interval makes the first Step with measuring switched on start a relay
    // test instead of waiting an interval.
    m_counter = settings().detect_interval;
    UploadCheck();
}

// One pass of the loop. The relay list is checked even while measuring is off, but the counter
// then stands still and goes on from its old value later. With an interval of 30, a test sets the
// counter to 0, six steps raise it to 30, and the step after those tests again.
void DetectRelayServerThread::Step() {
    m_manager.CheckRelayList(1);
    const bool on = m_bDetectContinue.load();
    if (on && m_counter >= settings().detect_interval) {
        UploadCheck();
        // Only a placeholder for GetRelayServerForDetect to fill. The counter restarts even when
        // no relay was found or the test was refused, so the next attempt comes an interval later.
        RelayServer relay("", "", kIspOther, 0, 0);
        if (m_manager.GetRelayServerForDetect(relay)) StartRelayTest(relay);
        m_counter = 0;
    } else if (on) {
        m_counter += kDetectStepSeconds;
    }
}

// Starts the test and returns without waiting; the report is handled on the probe's side through
// ReportFn. A refused test is logged and leaves nothing registered.
void DetectRelayServerThread::StartRelayTest(const RelayServer& relay) {
    const iRelayServer& info = relay.info();
    m_log.info("DetectRelayServerThread run GetRelayServerByTimeStamp return true,strRelayServer=%s:%s:%s",
               info.szIP, info.szDomain, detect_isp_name(info.nISP));
    if (std::strlen(info.szIP) >= kServerAddressSize) {
        m_log.error("relay address %s does not fit the server address; not tested", info.szIP);
        return;
    }
    const DetectSettings s = settings();
    m_log.debug("szServerAddress=%s,nServerPort=%d,address=%s\n", info.szIP, info.nPort, info.szIP);
    ProbeParams params{s.local_user, info.szIP, static_cast<uint16_t>(info.nPort),
                       s.display_interval, s.time_len, s.band_width, s.buff_len};
    int id = -1;
    const int result = m_probe->DoIPerfUDPOperate(params, ReportFn(TestKind::kRelay), &id);
    if (result != 0) {
        m_log.error("doIPerfUDPOperate fail szServerAddress=%s,nServerPort=%d,nDisplayInterval=%d,"
                    "nDetectTimeLen=%d,nDetectBandWidth=%d,nDetectBuffLen=%d,nTransId=%d nRet=%d",
                    info.szIP, info.nPort, s.display_interval, s.time_len, s.band_width, s.buff_len,
                    id, result);
        return;
    }
    m_log.info("doIPerfUDPOperate success szServerAddress=%s,nServerPort=%d,nDisplayInterval=%d,"
               "nDetectTimeLen=%d,nDetectBandWidth=%d,nDetectBuffLen=%d,nTransId=%d,"
               "g_mapTransId2RelayAddress size=%d\n",
               info.szIP, info.nPort, s.display_interval, s.time_len, s.band_width, s.buff_len, id,
               static_cast<int>(g_mapTransId2RelayAddress.size()));
    // The id is known only once the probe call has returned, so registration has to come after the
    // start. Band 0 marks this as a relay test, which keeps it out of the map the upload check
    // waits on.
    Register(id, info.szIP, 0);
}

// ---- upload bandwidth ----

void DetectRelayServerThread::UploadCheck() {
    // Filled by the read even when the record is stale, so the stored interval and detect count
    // survive when the same record is written back below.
    UpLoadBandRecord record;
    if (ReadUpLoadBand(&record)) {
        m_manager.SetUpLoadBand(record.m_nCurrentBand);
        return;
    }
    // ReadUpLoadBand raises the count to 1 only when the file could be read; this covers the
    // record left by a failed read.
    const int count = record.m_nDetectCount < 1 ? 1 : record.m_nDetectCount;
    // Repeats until a band of at least 1 is known or the loop is stopped, so the relay tests of
    // Step wait behind it.
    while (Active()) {
        if (DetectUpLoadBand(count)) break;
        WaitStep();
        m_manager.CheckRelayList(1);  // a dead relay must not be chosen again
    }
    // A stop during measuring leaves the file as it was, so an unfinished measurement is not
    // recorded as a new one.
    if (!Active()) return;
    record.m_nLastDetectTime = static_cast<int32_t>(detect_now_seconds());
    record.m_nCurrentBand = m_manager.GetCurrentUpLoadBand();
    record.m_nMaxUpLoadBand = m_manager.GetMaxUpLoadBand();
    WriteUpLoadBand(record);
}

// Tests the chosen relays one after another on the detector thread, waiting for each test to
// finish. The result is not taken from a test directly: the report handler stores the band in the
// manager, and the last line reads it there.
bool DetectRelayServerThread::DetectUpLoadBand(int count) {
    std::vector<iRelayServer> relays;
    if (!m_manager.GetRelayServer(relays, {}, count)) return false;
    for (const iRelayServer& relay : relays) {
        m_log.info("DetectUpLoadBand the relayserver info: %s:%s:%d:%d:%d", relay.szIP,
                   relay.szDomain, relay.nISP, relay.nPort, relay.nVYNPort);
        while (!m_bDetectContinue.load() && Active()) WaitStep();
        if (!Active()) break;
        while (Active()) {
            if (!m_bDetectContinue.load()) {
                WaitStep();
                continue;
            }
            // Fetched anew for each attempt, so changed settings apply from the next test. The
            // band is the fixed upload value, not the configured relay one.
            const DetectSettings s = settings();
            ProbeParams params{s.local_user, relay.szIP, static_cast<uint16_t>(relay.nPort),
                               s.display_interval, s.time_len, kUploadBand, s.buff_len};
            int id = -1;
            if (m_probe->DoIPerfUDPOperate(params, ReportFn(TestKind::kUpload), &id) != 0) {
                m_log.error("DetectUpLoadBand test of %s refused; again after one step", relay.szIP);
                WaitStep();
                continue;
            }
            m_log.info("DetectUpLoadBand nBand=%d return true", kUploadBand);
            Register(id, relay.szIP, kUploadBand);
            // With a test length of 10 seconds this is 10 * 1000 + 10000 = 20000 ms, before
            // relay_ms converts it. The steady clock keeps the deadline independent of changes to
            // the system time.
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(
                                      relay_ms(static_cast<int64_t>(s.time_len) * 1000 + kUploadGraceMs));
            // Waits until no upload test is pending and measuring is on. While it is off the
            // deadline is not applied, so a pause alone does not expire the test; once it is on
            // again, a test that is past its deadline and still registered expires.
            while (Active() && (g_mapTransId2Band.size() != 0 || !m_bDetectContinue.load())) {
                if (m_bDetectContinue.load() && std::chrono::steady_clock::now() >= deadline &&
                    g_mapTransId2Band.contains(id)) {
                    ExpireUpload(id, relay.szIP);
                    break;
                }
                WaitStep();
            }
            std::string cancelled;
            {
                comLib::ScopedLock guard(m_register_lock);
                cancelled = m_strCancelRelay;
            }
            if (cancelled != relay.szIP) break;
            m_log.info("DetectUpLoadBand for the prev relayserver %s:%s:%d:%d:%d", relay.szIP,
                       relay.szDomain, relay.nISP, relay.nPort, relay.nVYNPort);
        }
    }
    return m_manager.GetCurrentUpLoadBand() >= 1;
}

// Removes the test from both maps and marks its id in one locked step, before the probe is told to
// stop. A report that comes afterwards is then recognised by OnReport and dropped; without the
// mark it would be kept as an early one. The zero values are what a report without data passes on
// too.
void DetectRelayServerThread::ExpireUpload(int id, const std::string& address) {
    {
        comLib::ScopedLock guard(m_register_lock);
        std::string unused;
        int band = 0;
        g_mapTransId2RelayAddress.take(id, unused);
        g_mapTransId2Band.take(id, band);
        m_forgotten[id] = true;
    }
    m_log.error("DetectUpLoadBand no report of test %d from %s in time; counted as a failure", id,
                address.c_str());
    m_probe->DoStopIPerfOperate(id);
    m_manager.SetRelayServerAttributes(address, 0, 0, 0, 0, 0, 0);
}

// The comparison is strict and done in 64 bits. For one day, a difference of 86400 seconds gives
// false and 86401 gives true. A previous time that lies in the future gives a negative difference,
// hence false for a positive number of days.
bool DetectRelayServerThread::CheckUpLoadBand(int64_t previous, int days, int64_t now) {
    if (static_cast<int64_t>(days) * kSecondsPerDay < now - previous) {
        m_log.info("CheckUpLoadBand return true for now=%lld,nNow=%lld,prev=%lld",
                   static_cast<long long>(now), static_cast<long long>(now),
                   static_cast<long long>(previous));
        return true;
    }
    m_log.info("CheckUpLoadBand return false for the delta time=%llds and nPrev=%lld",
               static_cast<long long>(now - previous), static_cast<long long>(previous));
    return false;
}

bool DetectRelayServerThread::ReadUpLoadBand(UpLoadBandRecord* record) {
    const std::string path = host_cache_path();
    comLib::ScopedLock guard(UpLoadBandFile::host_cache_lock());
    if (!UpLoadBandFile::Read(path, record)) {
        m_log.error("ReadUpLoadBand error cannot open the file=%s", path.c_str());
        return false;
    }
    // The commands store their numbers unchecked, so a zero or negative value is raised to one day
    // or one relay here, when the record is used.
    if (record->m_nInterval < 1) record->m_nInterval = 1;
    if (record->m_nDetectCount < 1) record->m_nDetectCount = 1;
    // Fresh needs a recorded time, a positive band and an age within the interval. An interval of
    // 7 allows up to 604800 seconds.
    const bool fresh = record->m_nLastDetectTime > 0 && record->m_nInterval > 0 &&
                       record->m_nCurrentBand > 0 &&
                       !CheckUpLoadBand(record->m_nLastDetectTime, record->m_nInterval,
                                        detect_now_seconds());
    // The maximum goes to the manager from a stale record too; the current band is handed over by
    // UploadCheck, and only when the record is fresh.
    m_manager.SetMaxUpLoadBand(record->m_nMaxUpLoadBand);
    m_log.info("ReadUpLoadBand m_nInterval=%d,m_nDetectCount=%d,m_nMaxUpLoadBand=%d,m_nCurrentBand=%d",
               record->m_nInterval, record->m_nDetectCount, record->m_nMaxUpLoadBand,
               record->m_nCurrentBand);
    return fresh;
}

void DetectRelayServerThread::WriteUpLoadBand(const UpLoadBandRecord& record) {
    const std::string path = host_cache_path();
    // A failed write is only logged. The old record then remains the one the next upload check
    // reads, so that check may measure again.
    if (!UpLoadBandFile::Write(path, record)) {
        m_log.error("WriteUpLoadBand error cannot open the file=%s", path.c_str());
        return;
    }
    m_log.info("WriteUpLoadBand success can open the file=%s,max=%d,current=%d", path.c_str(),
               record.m_nMaxUpLoadBand, record.m_nCurrentBand);
}

int DetectRelayServerThread::SetUpLoadBandInterval(int days) {
    return ReplaceRecordField(&UpLoadBandRecord::m_nInterval, days);
}

int DetectRelayServerThread::SetUpLoadBandDetectCount(int count) {
    return ReplaceRecordField(&UpLoadBandRecord::m_nDetectCount, count);
}

// The lock spans the read and the write, so two commands that change different fields cannot
// overwrite each other's change. A failed read is accepted and the field is set in a default
// record. UploadCheck reads the file every time, so the new value counts from its next run.
int DetectRelayServerThread::ReplaceRecordField(int32_t UpLoadBandRecord::*field, int value) {
    const std::string path = host_cache_path();
    comLib::ScopedLock guard(UpLoadBandFile::host_cache_lock());
    UpLoadBandRecord record;
    UpLoadBandFile::Read(path, &record);
    record.*field = value;
    return UpLoadBandFile::Write(path, record) ? 0 : 1;
}

// ---- switching and reports ----

void DetectRelayServerThread::SetDetectContinue(bool on) {
    if (on) {
        m_bDetectContinue.store(true);
        comLib::ScopedLock guard(m_register_lock);
        m_strCancelRelay.clear();
        return;
    }
    // The switch goes off before the running tests are visited, so the loop sees it before it
    // starts the next one. The entries stay in the maps here; a report, an expiry or the thread's
    // end removes them. With several tests running, the cancel address is that of the last one
    // visited.
    m_bDetectContinue.store(false);
    comLib::ScopedLock guard(m_register_lock);
    g_mapTransId2RelayAddress.for_each([this](const int& id, std::string& address) {
        m_manager.setCancelDetectStatus(address, true);
        m_strCancelRelay = address;
        m_probe->DoStopIPerfOperate(id);
    });
}

// The kind travels with the callback, so a report that arrives before registration still reaches
// the right handler. The callback holds a plain pointer to this object, which must therefore
// outlive the running tests.
lumavo::bandwidth::ProbeReportFn DetectRelayServerThread::ReportFn(TestKind kind) {
    return [this, kind](const ProbeReport& report) { OnReport(kind, report); };
}

void DetectRelayServerThread::Register(int id, const std::string& address, int band) {
    Early early{TestKind::kRelay, {}};
    bool came_early = false;
    {
        // Inserting the id and looking for an early report happen under the lock that OnReport
        // holds for its own check. Either the report finds the id or this finds the report, so it
        // cannot slip between the two.
        comLib::ScopedLock guard(m_register_lock);
        g_mapTransId2RelayAddress.insert(id, address);
        if (band > 0) g_mapTransId2Band.insert(id, band);
        auto it = m_early.find(id);
        if (it != m_early.end()) {
            early = it->second;
            came_early = true;
            m_early.erase(it);
        }
    }
    // Called after the lock is released, because OnReport takes the same lock; it now finds the id
    // registered and goes on to the handler.
    if (came_early) OnReport(early.kind, early.report);
}

void DetectRelayServerThread::OnReport(TestKind kind, const ProbeReport& report) {
    {
        comLib::ScopedLock guard(m_register_lock);
        // The mark is used up by the first report of an expired test.
        if (m_forgotten.erase(report.test_id) != 0) {
            m_log.info("report of the expired test %d ignored", report.test_id);
            return;
        }
        if (!g_mapTransId2RelayAddress.contains(report.test_id)) {
            m_log.info("report of test %d before its id was known; kept", report.test_id);
            // A second early report with the same id replaces the first. Once the limit is
            // reached, a further one is dropped.
            if (m_early.size() < kEarlyReportsMax) m_early[report.test_id] = {kind, report};
            return;
        }
    }
    if (kind == TestKind::kRelay)
        getudpReport(report);
    else
        getUpLoadBandReport(report);
}

void DetectRelayServerThread::getudpReport(const ProbeReport& r) {
    m_log.info("################################getudpReport result is:###############################");
    if (report_valid(r))
        m_log.info("[%d] %.1f-%.1f sec %s %s %.3f ms %d/%d (%.2f%%) %.3f ms late %.2f%%", r.test_id,
                   r.interval_start, r.interval_end, r.bytes_text.c_str(), r.rate_text.c_str(),
                   r.jitter, r.lost, r.total, r.loss_rate, r.delay, r.late_rate);
    else
        m_log.info("DetectError Client Failed:%s", r.error.c_str());
    m_log.info("################################ nTransId is:%d ###############################", r.test_id);
    std::string address;
    // take finds and removes the entry in one call, so whoever gets it first, this handler or an
    // expiry, settles the test, and the other does nothing.
    if (g_mapTransId2RelayAddress.take(r.test_id, address)) {
        m_log.info("Find nTransId=%d,strAddress=%s,nsize=%d", r.test_id, address.c_str(),
                   static_cast<int>(g_mapTransId2RelayAddress.size()));
        m_log.info("Detect return: transid=%d ip=%s,lossrate=%f,jitter=%f,delay=%f,laterate=%f",
                   r.test_id, address.c_str(), r.loss_rate, r.jitter, r.delay, r.late_rate);
        m_manager.SetRelayServerAttributes(address, r.jitter, r.loss_rate, r.delay, r.late_rate,
                                           r.interval_end, r.total_length);
        // Band 0 makes the result line show the configured band of the relay test.
        ReportDetectResult(r.test_id, address, static_cast<float>(r.loss_rate),
                           static_cast<float>(r.jitter), static_cast<float>(r.delay),
                           static_cast<float>(r.late_rate), r.lost, r.total, 0);
    }
    m_log.debug("getudpReport sBytesBuffer=%s", r.bytes_text.c_str());
    m_log.debug("getudpReport totalPacketLen=%d", r.total_length);
}

void DetectRelayServerThread::getUpLoadBandReport(const ProbeReport& r) {
    m_log.info("################################getUpLoadBandReport result is:###############################");
    if (!report_valid(r)) m_log.info("getUpLoadBandReport DetectError Client Failed:%s", r.error.c_str());
    m_log.info("################################getUpLoadBandReport nTransId is:%d ###############################",
               r.test_id);
    std::string address;
    if (g_mapTransId2RelayAddress.take(r.test_id, address)) {
        m_log.info("getUpLoadBandReport Find nTransId=%d,strAddress=%s,nsize=%d", r.test_id,
                   address.c_str(), static_cast<int>(g_mapTransId2RelayAddress.size()));
        m_log.info("getUpLoadBandReport Detect return: transid=%d ip=%s,lossrate=%f,jitter=%f,"
                   "delay=%f,laterate=%f",
                   r.test_id, address.c_str(), r.loss_rate, r.jitter, r.delay, r.late_rate);
        // Stays 0 unless delay and jitter are positive and the rate text is longer than five
        // characters; a 0 does not satisfy DetectUpLoadBand.
        int band = 0;
        if (r.delay > 0 && r.jitter > 0 && r.rate_text.size() > 5) {
            char word[64] = {};
            // The width 63 leaves room for the zero in the 64-byte buffer, and sscanf returns 1
            // once the first word is read, whatever follows. The division comes first and is in
            // whole numbers: 102400 gives 100 * 8 = 800, while 1000 gives 0.
            if (std::sscanf(r.rate_text.c_str(), "%63s Byte", word) == 1)
                band = std::atoi(word) / 1024 * 8;
        }
        // Must come before the band entry is taken below: the detector thread goes on once that
        // map is empty and then reads this band from the manager.
        m_manager.SetUpLoadBand(band);
        // A test without data counts as its relay's failure.
        if (r.total_length == 0) m_manager.SetRelayServerAttributes(address, 0, 0, 0, 0, 0, 0);
        int started_band = 0;
        g_mapTransId2Band.take(r.test_id, started_band);
        // Ends the detector's step wait at once when the last pending upload test is done, rather
        // than at the end of the step.
        if (g_mapTransId2Band.size() == 0) m_wake.set();
        ReportDetectResult(r.test_id, address, static_cast<float>(r.loss_rate),
                           static_cast<float>(r.jitter), static_cast<float>(r.delay),
                           static_cast<float>(r.late_rate), r.lost, r.total, band);
    }
    m_log.debug("getUpLoadBandReport sBytesBuffer=%s", r.bytes_text.c_str());
    m_log.debug("getUpLoadBandReport totalPacketLen=%d", r.total_length);
}

void DetectRelayServerThread::ReportDetectResult(int id, const std::string& address, float loss,
                                                 float jitter, float delay, float late, int lost,
                                                 int total, int band) {
    std::function<void(const std::string&)> receiver;
    DetectSettings s;
    {
        // Receiver and settings are copied so that the receiver runs without the lock; it may then
        // call the setters of this object, which would otherwise deadlock on the non-recursive
        // mutex.
        std::lock_guard<std::mutex> guard(m_settings_lock);
        receiver = m_result_receiver;
        s = m_settings;
    }
    if (!receiver) return;
    RelayBridge* bridge = m_manager.bridge();
    char line[512];
    // snprintf cuts a longer line at 511 characters and still ends it with a zero. A band of 0 is
    // replaced by the configured one.
    std::snprintf(line, sizeof(line),
                  "[%d] up %s %s %s %dK %dbyte %ds %ds %d/%d %5.2f %5.2f %5.2f %5.2f ", id,
                  bridge->GetLocalArea().c_str(), bridge->GetLocalISP().c_str(), address.c_str(),
                  band > 0 ? band : s.band_width, s.buff_len, s.detect_interval, s.time_len, lost,
                  total, loss, jitter, delay, late);
    m_log.info("ReportDetectResult szBuffer=%s", line);
    receiver(line);
}

}  // namespace VYNFramework
