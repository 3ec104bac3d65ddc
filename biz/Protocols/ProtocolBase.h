// ProtocolBase: one exchange with the service: where it goes, the body it sends, how its reply is
// read and whom it tells. IProtocolDelegate: the sending service's callbacks.
//
// Life: created and filled by the sender, handed to the HTTP client (which owns it from then on),
// parsed at most once on an executor worker, destroyed by the HTTP client. Parse never throws,
// and calls the delegate at most once.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "biz/Protocols/ServiceAddresses.h"
#include "biz/Tools/HttpResponseBuffer.h"

class ProtocolBase;

class IProtocolDelegate {
public:
    // The request's result members are filled; valid during the call only.
    virtual void OnRequestSuccess(int kind, ProtocolBase* request) = 0;
    // text is valid during the call only.
    virtual void OnRequestFailed(int kind, int code, const char* text) = 0;

protected:
    ~IProtocolDelegate() = default;
};

// The text of a request that got no reply.
extern const char* const kNoReplyText;

class ProtocolBase {
public:
    ProtocolBase(int kind, IProtocolDelegate* delegate, ServiceEndpoint endpoint)
        : m_kind(kind), m_delegate(delegate), m_endpoint(endpoint) {}
    virtual ~ProtocolBase() = default;
    ProtocolBase(const ProtocolBase&) = delete;
    ProtocolBase& operator=(const ProtocolBase&) = delete;

    // The process-wide address of the endpoint when set, else its built-in URL.
    virtual std::string GetUrl();
    // Rebuilds the body from the inputs; valid until the next call or the object's end.
    virtual const std::string& GetParams();
    virtual std::string GetUrlSuffix() { return "?"; }
    // Reads the reply (null or empty: no reply) and tells the delegate.
    virtual void Parse(const HttpResponseBuffer* buffer);

    int Kind() const { return m_kind; }
    IProtocolDelegate* Delegate() const { return m_delegate; }

protected:
    // The form body of the current inputs.
    virtual std::string BuildParams() { return {}; }
    // The reply text handed to the JSON parser.
    virtual std::string PrepareReply(std::string_view reply) { return std::string(reply); }
    // The status of a parsed reply (-1 when absent).
    virtual int32_t ReadStatus(const Json::Value& root);
    // Fills the result members from a parsed reply.
    virtual void ReadResults(const Json::Value& root, int32_t status) {
        (void)root;
        (void)status;
    }
    virtual int32_t SuccessValue() const { return 0; }
    // The failure text for a status (the reply's message unless the class replaces it).
    virtual std::string FailureText(int32_t status, const std::string& message) {
        (void)status;
        return message;
    }
    // Called before OnRequestFailed when a delegate is set.
    virtual void BeforeFailure(int32_t status) { (void)status; }

    // The status member read as a number or a decimal text; -1 when absent or unreadable.
    static int32_t StatusValue(const Json::Value& root, const char* key);

    std::string m_params;

private:
    int m_kind;
    IProtocolDelegate* m_delegate;
    ServiceEndpoint m_endpoint;
};

// The common helpers of the bodies.
// "service=" + name + "&params=" + JSON.
std::string ServiceCallBody(const char* service, const Json::Value& params);
// A JSON array of one text.
Json::Value JsonList(const std::string& text);
