/*
 * Keeps one relay's identity, latest measurement, score and running counters. SetAttributes
 * replaces the measured values and derives the score through CalculateScore, while lengths,
 * durations and failures add up.
 */
#include "services/RelayServer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "log/Logger.h"

namespace VYNFramework {
namespace {

// Cuts text to size - 1 bytes so that the terminator fits; `size` must be at least 1.
void copy_field(char* field, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

Logger& detection_log() {
    static Logger log("DetectRelayServerThread");
    return log;
}

}  // namespace

RelayServer::RelayServer(const std::string& ip, const std::string& domain, int isp, int port,
                         int vyn_port)
    : m_tDetectTime(static_cast<int64_t>(std::time(nullptr))) {
    copy_field(m_stInfo.szIP, sizeof(m_stInfo.szIP), ip);
    copy_field(m_stInfo.szDomain, sizeof(m_stInfo.szDomain), domain);
    m_stInfo.nISP = isp;
    m_stInfo.nPort = port;
    m_stInfo.nVYNPort = vyn_port;
}

// Multiplies 5 by four factors of at most 1. Loss and late rate, in percent, decay exponentially;
// jitter costs at most 30% (from 100 up) and delay at most 70% (from 5000 up). With a delay of
// 1000 and the rest 0, the delay factor is 1 - 0.7 * 0.2 = 0.86 and the score 4.3.
double RelayServer::CalculateScore(float loss, float late, float jitter, float delay) {
    if (loss < 0 || late < 0 || jitter < 0 || delay < 0) return -1.0;
    const float a = std::exp(-4.0f * (loss / 100.0f));
    const float b = std::exp(-4.0f * (late / 100.0f));
    const float c = 1.0f - 0.3f * std::min((jitter / 500.0f) / 0.2f, 1.0f);
    const float d = 1.0f - 0.7f * std::min((delay / 1000.0f) / 5.0f, 1.0f);
    const float score = d * c * b * (a * 5.0f);
    return static_cast<double>(score);
}

void RelayServer::SetAttributes(double loss, double jitter, double delay, double late,
                                double interval_end, int total_length) {
    detection_log().info("SetAttributes ip=%s,port=%d,nTotalPacketLen=%d,m_bCancelDetect=%d",
                         m_stInfo.szIP, m_stInfo.nPort, total_length, m_bCancelDetect ? 1 : 0);
    // Checked before the length, so a cancelled relay gathers no failures either.
    if (m_bCancelDetect) return;
    if (total_length == 0) {
        // The earlier values and score stay in place after a failure.
        ++m_nFailTimes;
        return;
    }
    m_stInfo.dLossRate = loss;
    m_stInfo.dJitter = jitter;
    m_stInfo.dDelay = delay;
    m_stInfo.dLateRate = late;
    m_stInfo.dScore = CalculateScore(static_cast<float>(loss), static_cast<float>(late),
                                     static_cast<float>(jitter), static_cast<float>(delay));
    m_nTotalPacketLen += total_length;
    m_nDetectTimes += 1;
    // The fraction is dropped per measurement: two of 1.9 seconds add 2, not 3.
    m_nTotalDuration += static_cast<int32_t>(interval_end);
}

bool RelayServer::SameRelay(const iRelayServer& a, const iRelayServer& b) {
    return std::strcmp(a.szIP, b.szIP) == 0 && a.nPort == b.nPort && a.nVYNPort == b.nVYNPort &&
           std::strcmp(a.szDomain, b.szDomain) == 0 && a.nISP == b.nISP;
}

}  // namespace VYNFramework
