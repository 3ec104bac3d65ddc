// Kind 13: the service parameters of the terminal-management endpoint (always the built-in URL).
#pragma once

#include <string>
#include <vector>

#include "biz/Protocols/ProtocolBase.h"

// The values of one service-parameter reply.
struct ServiceParameters {
    // Ports are kept as text; this one ends before the first '#' of the received value.
    std::string bootstrapAddress, bootstrapPort;
    std::string authorizeAddress, authorizePort;
    std::string contactServiceAddress, contactServicePort;
    std::string passportAddress, passportPort;
    // Only the address is read for these entries; a port in the reply is ignored.
    std::string orderListAddress, rechargeAddress, updateAddress, messageAddress,
        promotionAddress;
    std::vector<std::string> customerServiceNumbers;
};

class ProtocolGetServiceParameters final : public ProtocolBase {
public:
    explicit ProtocolGetServiceParameters(IProtocolDelegate* d)
        : ProtocolBase(13, d, ServiceEndpoint::ServiceParameters) {}
    std::string m_mac, m_devModel;
    // Filled by ReadResults. In a fresh request every field is empty, so an empty one means that
    // the reply gave no usable value.
    ServiceParameters m_parameters;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
};
