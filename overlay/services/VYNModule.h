// VYNModule: the bridge through which the library's relay services use the overlay client: value
// fetches answered to the relay discovery's receiver, "[rm] " reports sent to the super node as
// common requests of type 1, and the client's own area and operator.
#pragma once

#include <string>

#include "log/Logger.h"
#include "services/CommonRequestCallBack.h"

namespace VYNFramework {

class IGetValueCallBack;

// Threads: any (the relay poller and detector, workers, the agent's threads); it holds no lock
// and only calls the overlay client, which queues the work. The client must not call back into
// the caller from these calls.
//
// Ownership: the singleton lives as long as the library and owns its report receiver; the fetch
// receiver is the relay discovery's (set by its owner, never owned here).
class VYNModule {
public:
    // Texts of the client's own location when the super node gave none.
    static constexpr const char* kDefaultArea = "BEIJING";
    static constexpr const char* kDefaultIsp = "DIANXIN";
    // Longest key of a fetch: it must fit the 32-byte node name with its zero.
    static constexpr size_t kMaxKeyLength = 31;

    // The module, made on first use.
    static VYNModule* instance();

    virtual ~VYNModule();
    VYNModule(const VYNModule&) = delete;
    VYNModule& operator=(const VYNModule&) = delete;

    // The receiver of the fetches' answers (null: none).
    void set_value_receiver(IGetValueCallBack* receiver) { m_value_receiver = receiver; }

    // Starts a fetch of `key` (its text is also the lookup's user message). 0 when the client
    // started it; -1 (logged) for a key over 31 characters, without a client, or when the client
    // refuses (not connected, empty key).
    int GetValue(const std::string& key);
    // Sends `info` to the super node as a common request of type 1 (its bytes, no zero). 0 when
    // sent; -1 (logged) without a client or when the client refuses it (empty, over 1400 bytes).
    int ReportCustormInfo(const std::string& info);
    // The client's domain, else kDefaultArea; its ISP, else kDefaultIsp.
    std::string GetLocalArea() const;
    std::string GetLocalISP() const;

private:
    VYNModule();

    Logger m_log{"VYNModule"};
    IGetValueCallBack* m_value_receiver = nullptr;  // not owned
    CommonRequestCallBack m_report_receiver;
};

}  // namespace VYNFramework
