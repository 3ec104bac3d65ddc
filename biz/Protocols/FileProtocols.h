// The file requests: kind 16 (multipart upload of a picture to the upload endpoint) and kind 17
// (download of a URL into a local file). GetParams is the local file path; no "?" suffix.
#pragma once

#include <string>

#include "biz/Protocols/ProtocolBase.h"

// Kind 16. Status: the reply's "ok" (a number or a decimal text); success 1.
class ProtocolUploadFile final : public ProtocolBase {
public:
    explicit ProtocolUploadFile(IProtocolDelegate* d)
        : ProtocolBase(16, d, ServiceEndpoint::Upload) {}
    std::string m_category = "default";  // "album" for album pictures
    std::string m_filePath;
    std::string m_url;  // of the stored picture

    const std::string& GetParams() override { return m_filePath; }
    std::string GetUrlSuffix() override { return {}; }

protected:
    std::string PrepareReply(std::string_view reply) override;
    int32_t ReadStatus(const Json::Value& root) override;
    void ReadResults(const Json::Value& root, int32_t status) override;
    int32_t SuccessValue() const override { return 1; }
    std::string FailureText(int32_t status, const std::string& message) override;
};

// Kind 17. The HTTP client hands over {"status": 0 or -1, "file": path}; status a number. The
// endpoint is unused: the URL is the input.
class ProtocolDownloadFile final : public ProtocolBase {
public:
    explicit ProtocolDownloadFile(IProtocolDelegate* d)
        : ProtocolBase(17, d, ServiceEndpoint::Upload) {}
    std::string m_sourceUrl, m_filePath;
    std::string m_resultPath;  // with "/" for every "\"

    std::string GetUrl() override { return m_sourceUrl; }
    const std::string& GetParams() override { return m_filePath; }
    std::string GetUrlSuffix() override { return {}; }

protected:
    void ReadResults(const Json::Value& root, int32_t status) override;
};
