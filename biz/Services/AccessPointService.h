// AccessPointService: fetches the service parameters before every login, keeps them, points the
// requests at the addresses they name (https only, plain http only to loopback) and reports the
// outcome as notice 27 or 28.
//
// Threads: RequestServiceParameters on the caller's thread; the reply on an executor worker. The
// kept values are guarded by one lock and handed out as copies.
#pragma once

#include <mutex>
#include <random>
#include <string>

#include "biz/Protocols/ProtocolGetServiceParameters.h"

class AccessPointService final : public IProtocolDelegate {
public:
    void RequestServiceParameters();

    void OnRequestSuccess(int kind, ProtocolBase* request) override;
    void OnRequestFailed(int kind, int code, const char* text) override;

    ServiceParameters Parameters() const;
    // The chosen customer-service number, or empty.
    std::string GetCustomerServiceNumber() const;
    bool IsCustomerServiceNumber(const std::string& number) const;

private:
    mutable std::mutex m_lock;
    ServiceParameters m_parameters;  // guarded by m_lock
    size_t m_chosen = 0;             // guarded by m_lock
    std::minstd_rand m_random{std::random_device{}()};
};
