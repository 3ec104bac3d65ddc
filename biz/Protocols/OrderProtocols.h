// The requests of the order, recharge and promotion endpoints: kinds 19, 20, 24 and 25.
// Status: a decimal text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "biz/Protocols/ProtocolBase.h"
#include "biz/include/ServiceRecords.h"

// Kind 19; success 0.
class ProtocolQueryOrderList final : public ProtocolBase {
public:
    explicit ProtocolQueryOrderList(IProtocolDelegate* d)
        : ProtocolBase(19, d, ServiceEndpoint::Order) {}
    // One product id; BuildParams sends it under the key productIdList.
    std::string m_accessToken, m_productId;
    int64_t m_currentTime = 0;
    // Grows by one record for each element of the reply's orderList.
    std::vector<OrderInfo> m_orders;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
};

// Kind 20; success 0; fixed failure texts by code.
class ProtocolRecharge final : public ProtocolBase {
public:
    explicit ProtocolRecharge(IProtocolDelegate* d)
        : ProtocolBase(20, d, ServiceEndpoint::Recharge) {}
    // All three are joined into the form body as they stand, so they must be set before
    // BuildParams runs.
    std::string m_accessToken, m_cardNumber, m_productId;
    int64_t m_currentTime = 0;
    int32_t m_rechargeMoney = 0;
    // The service's value, stored without any conversion, as are the two members above; 0 until a
    // reply is read.
    int64_t m_newExpireTime = 0;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
    // Replaces the service's message for the codes it knows.
    std::string FailureText(int32_t status, const std::string& message) override;
};

// Kind 24; success 0.
class ProtocolQueryActivityList final : public ProtocolBase {
public:
    explicit ProtocolQueryActivityList(IProtocolDelegate* d)
        : ProtocolBase(24, d, ServiceEndpoint::Promotion) {}
    std::string m_accessToken;
    // Filled in reply order; the request itself takes no filter from the caller.
    std::vector<ActivityInfo> m_activities;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
};

// What a refused claim tells the account service (its sender and delegate).
class IActivityClaimRefusal {
public:
    // Receives the id the claim was sent with, not one read from the reply.
    virtual void OnClaimRefused(const std::string& activityId) = 0;

protected:
    // Protected and non-virtual, so the receiver cannot be deleted through this interface; its
    // ownership lies elsewhere.
    ~IActivityClaimRefusal() = default;
};

// Kind 25; success 1.
class ProtocolParticipateActivity final : public ProtocolBase {
public:
    explicit ProtocolParticipateActivity(IProtocolDelegate* d)
        : ProtocolBase(25, d, ServiceEndpoint::Promotion) {}
    // m_activityId must stay unchanged until the reply is handled, because BeforeFailure passes it
    // on.
    std::string m_accessToken, m_activityId;
    int64_t m_currentTime = 0;
    int64_t m_expireTime = 0;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
    // A claim succeeds with 1, whereas the other requests of this header keep the base's success
    // value.
    int32_t SuccessValue() const override { return 1; }
    void BeforeFailure(int32_t status) override;
};
