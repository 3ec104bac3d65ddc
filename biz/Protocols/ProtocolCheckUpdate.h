// Kind 21: the update check of the terminal-management endpoint. Status: a decimal text; success 0.
#pragma once

#include <string>

#include "biz/Protocols/ProtocolBase.h"

class ProtocolCheckUpdate final : public ProtocolBase {
public:
    explicit ProtocolCheckUpdate(IProtocolDelegate* d)
        : ProtocolBase(21, d, ServiceEndpoint::Update) {}
    std::string m_ownVersion;
    // For each value the last "softVerList" element that carries it wins.
    std::string m_newVersion, m_downloadPath, m_versionInfo, m_compatibility, m_hashCode;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
};
