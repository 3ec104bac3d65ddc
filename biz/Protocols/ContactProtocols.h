// The requests of the contacts endpoint: kind 15 (download) and kind 18 (upload).
// Status: a decimal text; success 1.
#pragma once

#include <string>
#include <vector>

#include "biz/Protocols/ProtocolBase.h"
#include "biz/include/ServiceRecords.h"

// What a refused contact upload asks of the contact service (which is the request's delegate).
class IContactUploadRefusal {
public:
    // Status -1003: the service wants a full download.
    virtual void DownloadAllContacts() = 0;
    // Any other refusal that carried the service's own contacts.
    virtual void MergeContacts(const std::vector<ContactInfo>& contacts) = 0;

protected:
    ~IContactUploadRefusal() = default;
};

// Kind 15.
class ProtocolDownloadContacts final : public ProtocolBase {
public:
    explicit ProtocolDownloadContacts(IProtocolDelegate* d)
        : ProtocolBase(15, d, ServiceEndpoint::Contacts) {}
    std::string m_accessToken, m_timeStamp;
    std::vector<ContactInfo> m_contacts;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
    int32_t SuccessValue() const override { return 1; }
};

// Kind 18.
class ProtocolUploadContacts final : public ProtocolBase {
public:
    explicit ProtocolUploadContacts(IProtocolDelegate* d)
        : ProtocolBase(18, d, ServiceEndpoint::Contacts) {}
    std::string m_accessToken;
    std::vector<ContactInfo> m_contacts;  // uploaded; replaced by the reply's when it has them

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
    int32_t SuccessValue() const override { return 1; }
    void BeforeFailure(int32_t status) override;

private:
    bool m_replyHadContacts = false;
};
