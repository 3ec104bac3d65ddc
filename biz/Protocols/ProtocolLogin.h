// Kind 4: the login form of the user-center endpoint. Status: a JSON number; success 0.
#pragma once

#include <string>

#include "biz/Protocols/ProtocolBase.h"

class ProtocolLogin final : public ProtocolBase {
public:
    explicit ProtocolLogin(IProtocolDelegate* d) : ProtocolBase(4, d, ServiceEndpoint::Login) {}
    std::string m_account, m_password;  // the password travels as its MD5 only
    std::string m_accessToken, m_keloNumber;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
    std::string FailureText(int32_t status, const std::string& message) override;
};
