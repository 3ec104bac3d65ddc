/*
 * Holds the known relays in six lists and decides which are offered for a call and which is
 * measured next. Fetched lists are merged in by SetRelayServerLists, GetRelayServerForDetect hands
 * out copies for measurement, and SetRelayServerAttributes writes each result back by address. The
 * score set there is what getRelayServerByAttribute later sorts and filters by, while
 * CheckRelayList drops relays that failed too often. The list methods take the recursive m_lock,
 * so they may call one another with it held. The bandwidth figures are separate and have their own
 * lock.
 */
#include "services/RelayManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "comlib/ScopedLock.h"
#include "services/RelayTiming.h"

namespace VYNFramework {
namespace {

// Slack for comparing doubles, so that a value equal to its limit passes: a delay of 100 against a
// limit of 100 gives 0, which is below 0.000001.
constexpr double kRelayTolerance = 0.000001;
constexpr int kEmptyFetchWaitMs = 2000;

// This table and the two below are indexed by position in kListOrder, not by kind. The two agree
// only while kListOrder follows the enum, so a reorder there must be repeated here.
const char* const kKindLogNames[kRelayKindCount] = {
    "m_listSameAreaSameOperator", "m_listDiffAreaSameOperator", "m_listSameAreaBGP",
    "m_listDiffAreaBGP",          "m_listSameAreaDiffOperator", "m_listDiffAreaDiffOperator"};

// Where each list of a pass logs its result.
const char* const kPassLines[kRelayKindCount] = {
    "getSameISPRelayServerByAttribute m_listSameAreaSameOperator return nCurrentSize=%d",
    "getSameISPRelayServerByAttribute m_listDiffAreaSameOperator return nCurrentSize=%d",
    "getBGPRelayServerByAttribute m_listSameAreaBGP_2 return nCurrentSize=%d",
    "getBGPRelayServerByAttribute m_listDiffAreaBGP_2 return nCurrentSize=%d",
    "getDiffISPRelayServerByAttribute m_listSameAreaDiffOperator return nCurrentSize=%d",
    "getDiffISPRelayServerByAttribute m_listDiffAreaDiffOperator return nCurrentSize=%d"};

const char* const kDetectLines[kRelayKindCount] = {
    "GetRelayServerForDetect from SameAreaSameOperator",
    "GetRelayServerForDetect from m_listDiffAreaSameOperator",
    "GetRelayServerForDetect from m_listSameAreaBGP",
    "GetRelayServerForDetect from m_listDiffAreaBGP",
    "GetRelayServerForDetect from m_listSameAreaDiffOperator",
    "GetRelayServerForDetect from m_listDiffAreaDiffOperator"};

// Attribute lookups search the same-area BGP list before the same-area diff-operator one.
const RelayKind kAttributeOrder[kRelayKindCount] = {kSameAreaSameOperator, kDiffAreaSameOperator,
                                                    kSameAreaBGP,          kSameAreaDiffOperator,
                                                    kDiffAreaBGP,          kDiffAreaDiffOperator};
// Order of preference when choosing and when measuring: same operator, then BGP, then a different
// operator, with the same area first in each pair.
const RelayKind kListOrder[kRelayKindCount] = {kSameAreaSameOperator, kDiffAreaSameOperator,
                                               kSameAreaBGP,          kDiffAreaBGP,
                                               kSameAreaDiffOperator, kDiffAreaDiffOperator};

// The label is a parameter because the two reports spell it differently. Text beyond 399
// characters is cut by snprintf, not overrun.
std::string relay_entry(const iRelayServer& r, const char* jitter_label) {
    char text[400];
    std::snprintf(text, sizeof(text),
                  " IP:%s Port:%d Domain:%s ISP:%s Delay:%.2f Loss:%.2f%s%.2f Score:%.2f", r.szIP,
                  r.nPort, r.szDomain, relay_isp_name(r.nISP), r.dDelay, r.dLossRate,
                  jitter_label, r.dJitter, r.dScore);
    return text;
}

}  // namespace

const char* relay_isp_name(int isp) {
    switch (isp) {
        case kIspLiantong: return "LIANTONG";
        case kIspDianxin: return "DIANXIN";
        default: return "BGP";
    }
}

RelayManager* RelayManager::instance() {
    static RelayManager manager;
    return &manager;
}

// The bridge is only borrowed, so one passed in must outlive the manager.
RelayManager::RelayManager(RelayBridge* bridge)
    : m_bridge(bridge != nullptr ? bridge : RelayBridge::module()) {}

RelayManager::~RelayManager() = default;

// Seeds the result with at most one BGP relay, then walks the lists in up to three passes until
// nCount relays are held. The first pass applies the delay, loss and score limits; later ones take
// any relay that is not excluded. A shortfall still returns true if at least one relay was found.
bool RelayManager::GetRelayServer(std::vector<iRelayServer>& out,
                                  const std::vector<std::string>& excluded, int nCount) {
    m_log.info("RelayManager GetRelayServer enter,nCount=%d", nCount);
    double max_delay = m_fMaxDelay;
    double max_loss = m_fMaxLossRate;
    int passes = 0;
    out.clear();
    if (RelayCount() == 0) {
        m_log.error("The size of existed Relay is 0,we will getvalue now.");
        m_bridge->GetValue(kRelayKey);
        // The wait must happen without m_lock: SetRelayServerLists needs that lock to store the
        // relays this call is waiting for.
        m_fetch_ended.wait(relay_ms(kEmptyFetchWaitMs));
        m_log.info("Will get RelayServer from VYN now");
        // Much looser delay and loss limits for relays that have only just arrived; the score
        // floor in getRelayServerByAttribute still applies on the first pass.
        max_delay = 10000.0;
        max_loss = 100.0;
    }
    bool found = false;
    int last_asked = 0;
    {
        // Held across all passes so that no merge or removal changes the lists, or makes `total`
        // stale, halfway through the choice.
        comLib::ScopedLock guard(m_lock);
        const size_t total = RelayCount();
        if (total == 0) return false;
        if (getRelayServerByAttribute(m_lists[kSameAreaBGP], excluded, 1, out, max_delay,
                                      max_loss, false) > 0) {
            m_log.info("getBGPRelayServerByAttribute m_listSameAreaBGP return nCurrentSize=%d",
                       static_cast<int>(out.size()));
        } else if (getRelayServerByAttribute(m_lists[kDiffAreaBGP], excluded, 1, out, max_delay,
                                             max_loss, false) > 0) {
            m_log.info("getBGPRelayServerByAttribute m_listDiffAreaBGP return nCurrentSize=%d",
                       static_cast<int>(out.size()));
        }
        bool take_all = false;
        for (;;) {
            for (int i = 0; i < kRelayKindCount && !found; ++i) {
                const RelayKind kind = kListOrder[i];
                // The very first list is asked for the full nCount, ignoring the BGP relay already
                // held; later lists are asked only for the rest. With nCount 2 and one BGP relay,
                // the first list may add 2, giving 3; if it adds none, the next is asked for 1.
                last_asked = (i == 0 && passes == 0) ? nCount
                                                     : nCount - static_cast<int>(out.size());
                getRelayServerByAttribute(m_lists[kind], excluded, last_asked, out, max_delay,
                                          max_loss, take_all);
                m_log.info(kPassLines[i], static_cast<int>(out.size()));
                found = static_cast<int>(out.size()) >= nCount;
            }
            if (found) break;
            ++passes;
            // Ends after the third pass, or sooner once every known relay is in the result: with
            // nCount 4 and 2 relays known, both taken in the first pass, it stops there and
            // returns true with 2. Excluded relays still count in `total`, so they can cause the
            // further passes to run.
            if (passes > 2 || out.size() >= total) {
                found = !out.empty();
                m_log.error("Error when getRelayServerByAttribute for nTimes=%d,return "
                            "size=%d,nTotalSize=%d",
                            passes, static_cast<int>(out.size()), static_cast<int>(total));
                break;
            }
            max_delay *= 2;
            max_loss *= 2;
            take_all = true;
        }
    }
    // Sent after the lock is released, and only if the last list was asked for more than one
    // relay; a call with nCount 1 therefore sends no report.
    if (found && last_asked > 1) ReportRelayServers(out);
    return found;
}

// Sorts the shared list in place, best score first, and appends copies to `out`.
// GetRelayServerForDetectFrom sorts the same list by time, so list order must not be relied on
// between calls; stable sorting merely keeps ties in their previous order.
int RelayManager::getRelayServerByAttribute(RelayList& list,
                                            const std::vector<std::string>& excluded, int count,
                                            std::vector<iRelayServer>& out, double max_delay,
                                            double max_loss, bool take_all) {
    comLib::ScopedLock guard(m_lock);
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->info().dScore > b->info().dScore;
    });
    int added = 0;
    for (auto& relay : list) {
        if (added >= count) break;
        const iRelayServer& info = relay->info();
        // All three limits must hold: delay and loss at most their maximum, score at least 0.1. A
        // relay with a score of -1 from CalculateScore can thus be taken only through `take_all`.
        const bool qualifies = take_all || (info.dDelay - max_delay < kRelayTolerance &&
                                            info.dLossRate - max_loss < kRelayTolerance &&
                                            0.1 - info.dScore < kRelayTolerance);
        if (!qualifies) continue;
        // Exclusion compares the IP alone, so one entry rules out every port at that address.
        if (std::find(excluded.begin(), excluded.end(), info.szIP) != excluded.end()) {
            m_log.debug("RelayServer %p name=%s will not be pushed to strRelayList",
                        static_cast<void*>(relay.get()), info.szIP);
            continue;
        }
        m_log.debug("RelayServer %p name=%s will push to strRelayList",
                    static_cast<void*>(relay.get()), info.szIP);
        // Later passes revisit the same lists, and the BGP lists are searched again after the
        // seed, so a relay may already be held. Such a repeat does not use up `count`.
        const bool already = std::any_of(out.begin(), out.end(), [&](const iRelayServer& r) {
            return RelayServer::SameRelay(r, info);
        });
        if (already) continue;
        out.push_back(info);
        m_log.debug("getRelayServerByAttribute get %s:%d:%d", info.szIP, info.nVYNPort,
                    info.nPort);
        ++added;
    }
    return added;
}

void RelayManager::ReportRelayServers(const std::vector<iRelayServer>& out) {
    std::string all = "[rm] AllRelayServer return:";
    {
        comLib::ScopedLock guard(m_lock);
        for (const RelayKind kind : kListOrder)
            for (const auto& relay : m_lists[kind]) all += relay_entry(relay->info(), " Jitter:");
    }
    m_bridge->ReportCustormInfo(all);
    std::string chosen = "[rm] GetRelayServerByAttribute return:";
    for (const auto& r : out) chosen += relay_entry(r, " Jitt:");
    m_bridge->ReportCustormInfo(chosen);
}

// Works in cycles: once every relay has been picked, all marks are cleared and picking starts
// again, so false is returned only when the lists are empty. With relays A, B and C, three calls
// pick each once and the fourth clears the marks first.
bool RelayManager::GetRelayServerForDetect(RelayServer& out) {
    comLib::ScopedLock guard(m_lock);
    bool all_done = true;
    for (const auto& list : m_lists)
        for (const auto& relay : list) all_done = all_done && relay->detected();
    if (all_done)
        for (auto& list : m_lists)
            for (auto& relay : list) relay->set_detected(false);
    for (int i = 0; i < kRelayKindCount; ++i) {
        m_log.debug("%s", kDetectLines[i]);
        if (GetRelayServerForDetectFrom(m_lists[kListOrder[i]], out)) {
            m_log.debug("%s return true,and the relay=%s", kDetectLines[i], out.info().szIP);
            return true;
        }
    }
    return false;
}

// Picks the unmarked relay with the oldest detect time. The copy is taken before the marks are
// set, so `out` carries the previous time and a false detected flag.
bool RelayManager::GetRelayServerForDetectFrom(RelayList& list, RelayServer& out) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->detect_time() < b->detect_time();
    });
    for (auto& relay : list) {
        if (relay->detected()) continue;
        m_log.debug("The detect state of %s is false", relay->info().szIP);
        out = *relay;
        relay->set_detect_time(static_cast<int64_t>(std::time(nullptr)));
        relay->set_detected(true);
        m_log.debug("getRelayServerForDetect will return %s", relay->info().szIP);
        return true;
    }
    return false;
}

// The caller must hold m_lock, and the pointer is good only while it does, since a merge or
// CheckRelayList may destroy the relay. Ports are not compared: the first match in `order` wins.
RelayServer* RelayManager::FindLocked(const std::string& address, const RelayKind* order) {
    for (int i = 0; i < kRelayKindCount; ++i)
        for (auto& relay : m_lists[order[i]])
            if (address == relay->info().szIP) return relay.get();
    return nullptr;
}

bool RelayManager::SetRelayServerAttributes(const std::string& address, double jitter,
                                            double loss, double delay, double late,
                                            double interval_end, int total_length) {
    comLib::ScopedLock guard(m_lock);
    RelayServer* relay = FindLocked(address, kAttributeOrder);
    if (relay == nullptr) return false;
    // Loss and jitter change places between the two parameter lists. Both are doubles, so the
    // compiler would not notice a mix-up.
    relay->SetAttributes(loss, jitter, delay, late, interval_end, total_length);
    return true;
}

// The failure count covers the relay's whole life, as a good measurement does not lower it. With a
// limit of 3, the third failure leads to removal at the next check; a limit of 0 or less empties
// the lists.
void RelayManager::CheckRelayList(int limit) {
    comLib::ScopedLock guard(m_lock);
    for (auto& list : m_lists) {
        for (auto it = list.begin(); it != list.end();) {
            RelayServer* relay = it->get();
            if (relay->fail_times() < limit) {
                ++it;
                continue;
            }
            m_log.error("CheckRelayList Will delete the relayServer(%p) ip=%s,port=%d nFailTimes=%d",
                        static_cast<void*>(relay), relay->info().szIP, relay->info().nPort,
                        relay->fail_times());
            // Must precede the erase, which destroys the relay whose address and port the report
            // uses.
            m_bridge->ReportCustormInfo(std::string("[rm] detect error del relay ") +
                                        relay->info().szIP + ":" +
                                        std::to_string(relay->info().nPort));
            it = list.erase(it);
        }
    }
}

bool RelayManager::setCancelDetectStatus(const std::string& address, bool flag) {
    comLib::ScopedLock guard(m_lock);
    for (int i = 0; i < kRelayKindCount; ++i) {
        for (auto& relay : m_lists[kListOrder[i]]) {
            if (address != relay->info().szIP) continue;
            relay->set_cancel_detect(flag);
            m_log.info("setCancelDetectStatus return true in %s strAddress=%s", kKindLogNames[i],
                       address.c_str());
            return true;
        }
    }
    return false;
}

// The lock is taken per kind, so another thread may see some lists merged and others not yet. An
// empty fetched list removes every relay of its kind, so a failed fetch must not be passed in as
// empty lists.
void RelayManager::SetRelayServerLists(RelayLists& fetched) {
    for (int kind = 0; kind < kRelayKindCount; ++kind) {
        comLib::ScopedLock guard(m_lock);
        MergeRelayServerList(fetched[kind], m_lists[kind]);
    }
}

// Mark and sweep: relays in the fetch are marked through the exist flag, then unmarked ones are
// erased. A known relay keeps its own object, and with it its score, counters and cancel flag. Own
// A, B merged with fetched B, C gives B, C: B is kept, C is moved in and A is erased.
void RelayManager::MergeRelayServerList(RelayList& fetched, RelayList& own) {
    for (auto& incoming : fetched) {
        m_log.debug("The sizeof strRelayServerOutput is %d", static_cast<int>(own.size()));
        bool known = false;
        for (auto& relay : own) {
            if (RelayServer::SameRelay(relay->info(), incoming->info())) {
                relay->set_exist(true);
                known = true;
            }
        }
        if (known) {
            m_log.debug("RelayServer already exist in the RM memory,will delete the "
                        "relayServer(%p),ip=%s",
                        static_cast<void*>(incoming.get()), incoming->info().szIP);
            continue;  // destroyed with the fetched list
        }
        // Without this mark the sweep below would erase the relay just added.
        incoming->set_exist(true);
        own.push_back(std::move(incoming));
    }
    fetched.clear();
    for (auto it = own.begin(); it != own.end();) {
        RelayServer* relay = it->get();
        if (relay->exist()) {
            // Reset so that the next merge starts with no marks.
            relay->set_exist(false);
            ++it;
            continue;
        }
        m_log.error("RelayServer not exist in the VYN network,will delete the relayServer(%p)=%s:%d:%d",
                    static_cast<void*>(relay), relay->info().szIP, relay->info().nVYNPort,
                    relay->info().nPort);
        m_bridge->ReportCustormInfo(std::string("[rm] not exist in current vyn del the relay ") +
                                    relay->info().szIP + ":" + std::to_string(relay->info().nPort));
        it = own.erase(it);
    }
}

// Only raises the current value, and lifts the maximum when it is passed. With current 500 and
// maximum 800, 600 changes only the current value, 900 changes both, and 400 returns false. The
// lock makes the compare and the store one step between the setters.
bool RelayManager::SetUpLoadBand(int band) {
    std::lock_guard<std::mutex> guard(m_band_lock);
    if (m_nCurrentBandWidth.load() >= band) return false;
    m_nCurrentBandWidth.store(band);
    const int old_max = m_nMaxBandWidth.load();
    if (old_max < band) {
        m_log.info("SetCurrentUpLoadBand m_nCurrentBandWidth=%d m_nMaxBandWidth=%d", band, old_max);
        m_nMaxBandWidth.store(band);
    }
    m_log.info("SetUpLoadBand m_nBandWidth=%d", band);
    return true;
}

bool RelayManager::SetMaxUpLoadBand(int band) {
    std::lock_guard<std::mutex> guard(m_band_lock);
    if (m_nMaxBandWidth.load() >= band) return false;
    m_log.info("SetMaxUpLoadBand nMaxUpLoadBand=%d", band);
    m_nMaxBandWidth.store(band);
    return true;
}

// The two loads are separate, so a setter running in between can give a pair from different
// moments. Both values are -1 until first set.
int RelayManager::GetUpBandWidth(int* current, int* maximum) {
    const int now = m_nCurrentBandWidth.load();
    const int most = m_nMaxBandWidth.load();
    if (current != nullptr) *current = now;
    if (maximum != nullptr) *maximum = most;
    m_bridge->ReportCustormInfo("[rm] CurrentBand=" + std::to_string(now) +
                                ",MaxBand=" + std::to_string(most));
    return now;
}

std::vector<RelayServer> RelayManager::Snapshot(RelayKind kind) const {
    comLib::ScopedLock guard(m_lock);
    std::vector<RelayServer> out;
    for (const auto& relay : m_lists[kind]) out.push_back(*relay);
    return out;
}

size_t RelayManager::RelayCount() const {
    comLib::ScopedLock guard(m_lock);
    size_t total = 0;
    for (const auto& list : m_lists) total += list.size();
    return total;
}

}  // namespace VYNFramework
