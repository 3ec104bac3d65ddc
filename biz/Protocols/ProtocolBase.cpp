/*
 * Runs one exchange with the service from its inputs to the delegate's callback. GetParams
 * rebuilds the body through BuildParams. Parse passes the reply through PrepareReply, the JSON
 * parser, ReadStatus and ReadResults, then reports success or failure. Subclasses override these
 * hooks and leave the order of steps to Parse.
 */
#include "biz/Protocols/ProtocolBase.h"

#include "biz/Tools/JsonText.h"

const char* const kNoReplyText = "HTTP请求失败，请检查网络连接";

std::string ProtocolBase::GetUrl() {
    return ServiceAddresses::Url(m_endpoint);
}

const std::string& ProtocolBase::GetParams() {
    m_params = BuildParams();
    return m_params;
}

int32_t ProtocolBase::StatusValue(const Json::Value& root, const char* key) {
    const Json::Value* status = JsonMember(root, key);
    if (!status) return -1;
    if (status->isString()) return DecimalStatus(status->asString());
    int32_t number = -1;
    if (status->isNumeric() && JsonReadInt32(root, key, number)) return number;
    return -1;
}

int32_t ProtocolBase::ReadStatus(const Json::Value& root) {
    return StatusValue(root, "status");
}

void ProtocolBase::Parse(const HttpResponseBuffer* buffer) {
    if (!buffer || buffer->Length() == 0) {
        if (m_delegate) m_delegate->OnRequestFailed(m_kind, -1, kNoReplyText);
        return;
    }
    int32_t status = -1;
    std::string message;
    try {
        Json::Value root;
        if (ParseJsonText(PrepareReply(buffer->View()), root)) {
            status = ReadStatus(root);
            JsonReadText(root, "message", message);
            ReadResults(root, status);
        }
    } catch (...) {
        // An exception from a hook also discards a status already read, so a half-read reply is
        // not reported under its own status.
        status = -1;
    }
    if (!m_delegate) return;
    // Compared with SuccessValue(), not with 0, because a subclass may define another success
    // status.
    if (status == SuccessValue()) {
        m_delegate->OnRequestSuccess(m_kind, this);
        return;
    }
    // The local string keeps the text alive for the whole callback.
    std::string text = FailureText(status, message);
    BeforeFailure(status);
    m_delegate->OnRequestFailed(m_kind, status, text.c_str());
}

std::string ServiceCallBody(const char* service, const Json::Value& params) {
    return std::string("service=") + service + "&params=" + WriteJsonText(params);
}

Json::Value JsonList(const std::string& text) {
    Json::Value list(Json::arrayValue);
    list.append(text);
    return list;
}
