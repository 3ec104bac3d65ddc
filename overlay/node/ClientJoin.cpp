// The client's join choice and the transactions it starts toward super nodes.
#include <string>
#include <utility>
#include <vector>

#include "comlib/ScopedLock.h"
#include "node/Client.h"
#include "node/SuperNodeLoad.h"
#include "transaction/TransactionStarter.h"
#include "transaction/TransactionType.h"
#include "transaction/VYNParam.h"

namespace VYNFramework {

// Byte 0 of the session field is a flag that must be nonzero; bytes 1 to 4 hold the load, lowest
// byte first. So 01 2C 01 00 00 gives 0x2C + (0x01 << 8) = 300. On false, *load keeps its old
// value.
bool reported_load(const peerinfo& peer, int32_t* load) {
    const auto& field = peer.session;
    if (!field.present || field.length < 5 || field.data[0] == 0) return false;
    // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by
    // 24 would not fit a signed int.
    const uint32_t value =
        static_cast<uint32_t>(field.data[1]) | static_cast<uint32_t>(field.data[2]) << 8 |
        static_cast<uint32_t>(field.data[3]) << 16 | static_cast<uint32_t>(field.data[4]) << 24;
    if (load) *load = static_cast<int32_t>(value);
    return true;
}

namespace {

VYN_Param* udp_param(const std::string& ip, uint16_t port) {
    auto* param = new VYN_Param();
    param->set_ip(ip);
    param->set_port(port);
    param->set_transport(UDP);
    return param;
}

}  // namespace

// A null ip becomes an empty text, because a std::string must not be built from a null pointer.
uint32_t Client::start_bootstrap(const char* ip, uint16_t port) {
    return start_transaction(LOCAL_BOOTSTRAP, udp_param(ip ? ip : "", port));
}

uint32_t Client::start_join(const std::string& ip, uint16_t port) {
    return start_transaction(LOCAL_JOIN, udp_param(ip, port));
}

uint32_t Client::start_keep_alive(const std::string& ip, uint16_t port, bool self_check) {
    VYN_Param* param = udp_param(ip, port);
    param->set_self_check(self_check ? 1 : 0);
    return start_transaction(LOCAL_KEEP_ALIVE, param);
}

// Counts the candidates with and without a load report in one pass, remembering the least loaded
// one. If those without are the majority, every candidate with an address is tried through
// parallel_join; otherwise only the best one is joined.
int Client::choose_best_and_join() {
    log(9, "choose_best_and_join() enter");
    // Held to the end because `best` points into m_cps. parallel_join takes the same lock again on
    // this thread, so it has to be re-entrant.
    comLib::ScopedLock lock(m_cp_lock);
    int result = SUCCESS;
    if (m_cps.empty()) {
        result = NO_SN;
    } else {
        int with = 0;
        int without = 0;
        const Internalpeerinfo* best = nullptr;
        int32_t best_load = 0;
        for (const Internalpeerinfo& entry : m_cps) {
            int32_t load = 0;
            if (!reported_load(entry.info, &load)) {
                ++without;
                continue;
            }
            ++with;
            log(9, "SN %s load %d", entry.info.name.text, load);
            // The strict comparison keeps the earlier entry on a tie: loads 30, 10, 10 choose the
            // second entry.
            if (best == nullptr || load < best_load) {
                best = &entry;
                best_load = load;
            }
        }
        // One report among three entries (2 > 1) goes parallel; two among four (2 > 2 is false)
        // stays with the single join.
        if (without > with) {
            log(3,
                "SN without load info count %d larger than sn with load info count %d,will "
                "parallel join",
                without, with);
            result = parallel_join();
        } else {
            m_parallel_join = false;
            std::string ip;
            uint16_t port = 0;
            if (best != nullptr && preferred_address(best->info, &ip, &port)) {
                log(9, "Choose SN %s %s:%d with min load %d for join", best->info.name.text,
                    ip.c_str(), port, best_load);
                // A transaction id of 0 means that no join was started.
                if (start_join(ip, port) == 0) result = OPERATION_NOT_SUPPORTED;
            } else {
                result = NO_DATA;
            }
        }
    }
    log(9, "choose_best_and_join() return %s", result_name(result));
    return result;
}

// Entries without addresses are skipped, yet one of them is enough to make the result NO_DATA,
// even though the joins to the others are still started.
int Client::parallel_join() {
    comLib::ScopedLock lock(m_cp_lock);
    if (m_cps.empty()) return NO_SN;
    int result = SUCCESS;
    std::vector<std::pair<std::string, uint16_t>> targets;
    for (const Internalpeerinfo& entry : m_cps) {
        const addresslist& list = entry.info.addresses;
        if (!list.present || list.count == 0) {
            result = NO_DATA;
            continue;
        }
        const int chosen = choose_address(list);
        log(9, "Select the %dth address for join", chosen);
        targets.emplace_back(list.entries[chosen].ip, list.entries[chosen].port);
    }
    // Counted before the first join starts, so that an early answer finds the full count. Only
    // the joins that start are counted: the last one to end reports the time-out.
    m_pending_joins = static_cast<int>(targets.size());
    m_parallel_join = true;
    for (const auto& target : targets) start_join(target.first, target.second);
    return result;
}

void Client::join_transaction_done() {
    // The decremented value is kept in a local, so the log shows the count this call produced:
    // three targets log 2, 1, 0.
    const int left = --m_pending_joins;
    log(9, "Left %d join transaction", left);
}

}  // namespace VYNFramework
