// GetRelayServerCallBack: the receiver of "MediaTraverser" fetches. It gathers the relays of the
// answers in six lists and hands them to the relay manager when a fetch ends.
#pragma once

#include <map>
#include <mutex>

#include "log/Logger.h"
#include "node/AppCallbacks.h"
#include "services/RelayManager.h"

namespace VYNFramework {

// Answers arrive on the engine's workers; one answer is handled at a time (its own lock). The
// manager must outlive the receiver's use. A fetch with a readable answer replaces the manager's
// relays, even when the answer holds none; one that failed or timed out (its end without a
// readable answer) keeps them.
class GetRelayServerCallBack : public IGetValueCallBack {
public:
    explicit GetRelayServerCallBack(RelayManager& manager, int sid = 0)
        : m_manager(manager), m_nSid(sid) {}

    // The library's receiver, over the library's manager.
    static GetRelayServerCallBack* instance();

    int OnGetValueResponse(const char* key, const char* value, int length, int status,
                           NodeName* owner, unsigned transaction_id, bool* proceed) override;

private:
    Logger m_log{"GetRelayServerCallBack"};
    RelayManager& m_manager;
    std::mutex m_lock;  // one answer at a time
    // What one fetch brought so far; `answered` once an answer of it could be read (even empty).
    struct Fetch {
        RelayLists lists;
        bool answered = false;
    };
    // The fetches under way, by transaction id (fetches may overlap: each hands over only what
    // it brought); guarded by m_lock.
    std::map<unsigned, Fetch> m_fetches;
    const int m_nSid;
};

}  // namespace VYNFramework
