// RelayServer: one relay known to the relay manager, with its measurements and score.
#pragma once

#include <cstdint>
#include <string>

#include "services/iRelayServer.h"

namespace VYNFramework {

// Owned by one of the manager's lists and guarded by the manager's lock; copies handed out are
// snapshots.
class RelayServer {
public:
    // A cleared record with these fields; counters 0, flags false, detect time now.
    RelayServer(const std::string& ip, const std::string& domain, int isp, int port, int vyn_port);
    virtual ~RelayServer() = default;
    RelayServer(const RelayServer&) = default;
    RelayServer& operator=(const RelayServer&) = default;

    // 0..5 from the four values; -1 when any is negative.
    static double CalculateScore(float loss, float late, float jitter, float delay);
    // Applies one measurement: a length of 0 counts a failure (unless cancelled); a cancelled
    // relay changes nothing; otherwise the values, score and counters take it.
    void SetAttributes(double loss, double jitter, double delay, double late, double interval_end,
                       int total_length);
    // True when both records name the same relay (address, ports, area, operator).
    static bool SameRelay(const iRelayServer& a, const iRelayServer& b);

    const iRelayServer& info() const { return m_stInfo; }
    iRelayServer& info() { return m_stInfo; }
    int fail_times() const { return m_nFailTimes; }
    int64_t detect_time() const { return m_tDetectTime; }
    void set_detect_time(int64_t seconds) { m_tDetectTime = seconds; }
    int detect_times() const { return m_nDetectTimes; }
    int total_duration() const { return m_nTotalDuration; }
    int total_packet_len() const { return m_nTotalPacketLen; }
    bool cancel_detect() const { return m_bCancelDetect; }
    void set_cancel_detect(bool on) { m_bCancelDetect = on; }
    bool detected() const { return m_bDetected; }
    void set_detected(bool on) { m_bDetected = on; }
    bool exist() const { return m_bExist; }
    void set_exist(bool on) { m_bExist = on; }

private:
    int32_t m_nFailTimes = 0;       // measurements without data
    int64_t m_tDetectTime = 0;      // creation, later last picked for measurement (epoch s)
    int32_t m_nDetectTimes = 0;     // valid measurements
    int32_t m_nTotalDuration = 0;   // whole seconds of their interval ends
    int32_t m_nTotalPacketLen = 0;  // their packet lengths
    iRelayServer m_stInfo;
    bool m_bCancelDetect = false;   // results ignored from now on
    bool m_bDetected = false;       // picked in the current cycle
    bool m_bExist = false;          // seen in the fetch being merged
};

}  // namespace VYNFramework
