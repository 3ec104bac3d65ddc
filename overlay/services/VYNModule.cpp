/*
 * Turns key fetches and text reports into calls on the installed overlay client and reduces its
 * result codes to 0 or -1. One instance, built on first use, holds both receivers: the one for
 * fetches is a pointer set from outside, so it has to be set before GetValue if the answers are
 * wanted, while the one for reports is a member. The client is looked up at each call, so the
 * module can exist before a client does.
 */
#include "services/VYNModule.h"

#include <cstring>

#include "node/Client.h"

namespace VYNFramework {
namespace {

constexpr int kReportType = 1;  // a plain text to the super node

}  // namespace

VYNModule* VYNModule::instance() {
    static VYNModule module;
    return &module;
}

VYNModule::VYNModule() {
    m_log.debug("VYNModule construct");
}

VYNModule::~VYNModule() = default;

int VYNModule::GetValue(const std::string& key) {
    m_log.error("VYNModule GetValue strName=%s", key.c_str());
    unsigned sequence = 0;
    if (key.size() > kMaxKeyLength) {
        m_log.error("VYNModule GetValue the strName=%s longer than %zu characters", key.c_str(),
                    kMaxKeyLength);
        return -1;
    }
    // The buffer is zero-filled and one byte larger than the longest key, so even 31 characters
    // end in a zero, which the memcpy does not add.
    char name[kMaxKeyLength + 1] = {};
    std::memcpy(name, key.data(), key.size());
    Client* client = Client::installed();
    // A missing client is turned into a result code, so it shares the logging and the -1 below
    // with a refusal; the sequence then prints as 0.
    const int result = client == nullptr
                           ? NULL_POINTER
                           : client->GetValue(name, m_value_receiver, &sequence, key.c_str(),
                                              static_cast<int>(key.size()));
    if (result != SUCCESS) {
        m_log.error("VYNModule GetValue Error the strName=%s,nRet=%d,uiSeq=%u", key.c_str(), result,
                    sequence);
        return -1;
    }
    m_log.debug("VYNModule GetValue the strName=%s,nRet=%d,uiSeq=%u success", key.c_str(), result,
                sequence);
    return 0;
}

int VYNModule::ReportCustormInfo(const std::string& info) {
    unsigned sequence = 0;
    Client* client = Client::installed();
    const int result = client == nullptr ? NULL_POINTER
                                         : client->CommonRequest(kReportType, info.data(),
                                                                 static_cast<int>(info.size()),
                                                                 &m_report_receiver, &sequence);
    if (result != SUCCESS) {
        m_log.error("VYNModule ReportCustormInfo error the strInfo=%s,nRet=%d,uiSeq=%u",
                    info.c_str(), result, sequence);
        return -1;
    }
    m_log.debug("VYNModule ReportCustormInfo success the strInfo=%s,nRet=%d,uiSeq=%u", info.c_str(),
                result, sequence);
    return 0;
}

std::string VYNModule::GetLocalArea() const {
    Client* client = Client::installed();
    const std::string area = client != nullptr ? client->get_domain() : "";
    // An empty text counts as no answer, so the default covers both a missing client and a client
    // whose domain is empty.
    return area.empty() ? kDefaultArea : area;
}

std::string VYNModule::GetLocalISP() const {
    Client* client = Client::installed();
    const std::string isp = client != nullptr ? client->get_isp() : "";
    return isp.empty() ? kDefaultIsp : isp;
}

}  // namespace VYNFramework
