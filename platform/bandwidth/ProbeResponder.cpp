/*
 * Adds up the data datagrams of each test and reports the totals when the test's end datagram
 * arrives. m_served holds the totals and m_order the arrival order of the same keys, so the two
 * must change together.
 */
#include "platform/bandwidth/ProbeResponder.h"

#include <algorithm>

#include "platform/bandwidth/ProbeCodec.h"

namespace lumavo::bandwidth {

std::vector<uint8_t> ProbeResponder::OnDatagram(const std::string& peer, const uint8_t* data,
                                                size_t size) {
    ProbeDatagram in;
    if (!DecodeProbe(data, size, &in)) return {};
    const auto key = std::make_pair(peer, in.test_id);
    if (in.type == ProbeType::kData) {
        auto [it, fresh] = m_served.try_emplace(key);
        if (fresh) {
            m_order.push_back(key);
            if (m_order.size() > kMaxTests) {
                // The new key sits at the back, so the front is a different test, and erasing it
                // from the map leaves `it` valid.
                m_served.erase(m_order.front());
                m_order.erase(m_order.begin());
            }
        }
        it->second.count += 1;
        it->second.bytes += size;
        ProbeDatagram echo = in;
        echo.type = ProbeType::kEcho;
        std::vector<uint8_t> out(kProbeHeaderSize);
        EncodeProbe(echo, out.data(), out.size(), out.size());
        return out;
    }
    if (in.type == ProbeType::kEnd && size >= kProbeSummarySize) {
        ProbeDatagram summary = in;
        summary.type = ProbeType::kSummary;
        auto it = m_served.find(key);
        // A test not found here is answered with the zero totals that DecodeProbe leaves in an end
        // datagram.
        if (it != m_served.end()) {
            summary.count = it->second.count;
            summary.bytes = it->second.bytes;
        }
        std::vector<uint8_t> out(kProbeSummarySize);
        EncodeProbe(summary, out.data(), out.size(), out.size());
        return out;
    }
    return {};
}

}  // namespace lumavo::bandwidth
