// RelayManager: the relays published under "MediaTraverser" in six lists by area and operator,
// their measurements, the choice of relays for a call and of the next relay to measure, and the
// client's upload bandwidth.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comlib/Mutex.h"
#include "comlib/SingleEvent.h"
#include "log/Logger.h"
#include "services/RelayBridge.h"
#include "services/RelayServer.h"

namespace VYNFramework {

// The six relay kinds, in the order of the lists.
enum RelayKind {
    kSameAreaSameOperator = 0,
    kDiffAreaSameOperator,
    kSameAreaBGP,
    kDiffAreaBGP,
    kSameAreaDiffOperator,
    kDiffAreaDiffOperator,
    kRelayKindCount
};

using RelayList = std::vector<std::unique_ptr<RelayServer>>;
using RelayLists = std::array<RelayList, kRelayKindCount>;

// Threads: any. One recursive lock guards the lists and the relays in them; reports go out
// through the bridge after it is released, except removal reports (the bridge never calls back).
// The bandwidths are atomics, set under their own lock by the detector and its reports and read
// by any thread.
class RelayManager {
public:
    static constexpr const char* kRelayKey = "MediaTraverser";

    // The library's manager, made on first use and kept while the library is loaded.
    static RelayManager* instance();
    // A manager over `bridge` (null: the module bridge); tests make their own.
    explicit RelayManager(RelayBridge* bridge = nullptr);
    virtual ~RelayManager();
    RelayManager(const RelayManager&) = delete;
    RelayManager& operator=(const RelayManager&) = delete;

    // The choice of nCount relays (BGP relay first, then by kind and score); the result may
    // hold nCount + 1. With no relays known it starts one fetch and waits up to 2000 ms for its
    // end. False when nothing was found.
    bool GetRelayServer(std::vector<iRelayServer>& out, const std::vector<std::string>& excluded,
                        int nCount);
    // A copy of the next relay to measure (marks it picked, now); false when none is left.
    bool GetRelayServerForDetect(RelayServer& out);
    // Applies a measurement to the relay with that address; false when none has it.
    bool SetRelayServerAttributes(const std::string& address, double jitter, double loss,
                                  double delay, double late, double interval_end, int total_length);
    // Removes (with a "[rm] detect error del relay " report each) relays failed `limit` times.
    void CheckRelayList(int limit);
    // Marks the first relay with that address so that its results are ignored.
    bool setCancelDetectStatus(const std::string& address, bool flag);
    // Merges each fetched list into the list of its kind; the fetched lists are left empty.
    void SetRelayServerLists(RelayLists& fetched);

    bool SetUpLoadBand(int band);
    bool SetMaxUpLoadBand(int band);
    int GetCurrentUpLoadBand() const { return m_nCurrentBandWidth.load(); }
    int GetMaxUpLoadBand() const { return m_nMaxBandWidth.load(); }
    // The values behind GetUpBandWidth: writes both, sends the "[rm] CurrentBand=" report,
    // returns the current value.
    int GetUpBandWidth(int* current, int* maximum);

    // Set by the discovery when a fetch ended (automatic reset).
    comLib::SingleEvent& fetch_ended() { return m_fetch_ended; }
    // Copies of one list's relays, and the number of relays known.
    std::vector<RelayServer> Snapshot(RelayKind kind) const;
    size_t RelayCount() const;
    RelayBridge* bridge() const { return m_bridge; }

private:
    // Adds up to `count` qualifying relays of `list` to `out`; returns how many it added.
    int getRelayServerByAttribute(RelayList& list, const std::vector<std::string>& excluded,
                                  int count, std::vector<iRelayServer>& out, double max_delay,
                                  double max_loss, bool take_all);
    bool GetRelayServerForDetectFrom(RelayList& list, RelayServer& out);
    void MergeRelayServerList(RelayList& fetched, RelayList& own);
    void ReportRelayServers(const std::vector<iRelayServer>& out);
    RelayServer* FindLocked(const std::string& address, const RelayKind* order);

    Logger m_log{"RelayMgr"};
    RelayBridge* m_bridge;  // not owned
    mutable comLib::Mutex m_lock;
    RelayLists m_lists;  // guarded by m_lock
    float m_fMaxLossRate = 0.05f;
    float m_fMaxDelay = 100.0f;
    std::mutex m_band_lock;  // orders the two setters (report threads and the detector)
    std::atomic<int> m_nCurrentBandWidth{-1};
    std::atomic<int> m_nMaxBandWidth{-1};
    comLib::SingleEvent m_fetch_ended{false, false};
};

// The operator name of a code: "LIANTONG", "DIANXIN", "BGP".
const char* relay_isp_name(int isp);

}  // namespace VYNFramework
