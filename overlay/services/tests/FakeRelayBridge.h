// A relay bridge for tests: records fetches and reports, names a fixed area and operator.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "services/RelayBridge.h"

namespace VYNFramework {

// Stands in for the bridge a relay manager is built on, so a test can see what the manager fetched
// and reported. Each fetch or report is appended under one lock and answered with 0. The readers
// return copies taken under that lock, so a list already read does not change when later calls
// arrive.
class FakeRelayBridge : public RelayBridge {
public:
    // Read without the lock, so set both texts before another thread uses the bridge.
    std::string area = "BEIJING";
    std::string isp = "DIANXIN";

    int GetValue(const std::string& key) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_fetches.push_back(key);
        return 0;
    }
    int ReportCustormInfo(const std::string& info) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reports.push_back(info);
        return 0;
    }
    std::string GetLocalArea() const override { return area; }
    std::string GetLocalISP() const override { return isp; }

    std::vector<std::string> fetches() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_fetches;
    }
    std::vector<std::string> reports() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reports;
    }
    size_t reports_starting(const std::string& prefix) const {
        std::lock_guard<std::mutex> guard(m_lock);
        // rfind from position 0 can match only at the front, which makes this a prefix test.
        return std::count_if(m_reports.begin(), m_reports.end(),
                             [&](const std::string& r) { return r.rfind(prefix, 0) == 0; });
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_fetches;
    std::vector<std::string> m_reports;
};

}  // namespace VYNFramework
