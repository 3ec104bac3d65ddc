#include "testing/presence/PresenceServerDouble.h"

#include <cJSON.h>
#include <mbedtls/md5.h>

#include <cstdio>

#include "node/LoginDigest.h"
#include "protocol/Method.h"

namespace lumavo::doubles {
namespace {

std::string md5_hex(const std::string& text) {
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    std::string hex;
    char pair[3];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

std::string text_member(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItem(object, name);
    return cJSON_IsString(item) ? item->valuestring : "";
}

}  // namespace

PresenceServerDouble::PresenceServerDouble() {
    SnAnswer answer;
    answer.fill = [this](const VYNFramework::VYNPMessage& request, VYNFramework::VYNPMessage&) {
        OnText(request);
    };
    m_node.Script(kNode, VYNFramework::METHOD_SEND_CUSTOM_MESSAGE, answer);
}

std::string PresenceServerDouble::RecordValue() const {
    return "udp:127.0.0.1:" + std::to_string(Port());
}

void PresenceServerDouble::AddAccount(const Account& account) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts.push_back(account);
}

void PresenceServerDouble::SetClient(const std::string& ip, uint16_t port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client_ip = ip;
    m_client_port = port;
}

void PresenceServerDouble::SetSilent(bool silent) {
    SnAnswer answer;
    answer.silent = silent;
    if (!silent) {
        answer.fill = [this](const VYNFramework::VYNPMessage& request, VYNFramework::VYNPMessage&) {
            OnText(request);
        };
    }
    m_node.Script(kNode, VYNFramework::METHOD_SEND_CUSTOM_MESSAGE, answer);
}

std::vector<PresenceServerDouble::Text> PresenceServerDouble::Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

size_t PresenceServerDouble::Count(int kind) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const Text& text : m_texts) n += text.kind == kind;
    return n;
}

std::vector<std::string> PresenceServerDouble::Sent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

bool PresenceServerDouble::KnownToken(const std::string& credential) const {
    if (credential.empty()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Account& account : m_accounts) {
        if (account.token == credential) return true;
    }
    return false;
}

std::string PresenceServerDouble::DigestAnswer(const std::string& number,
                                               const std::string& digest) const {
    const VYNFramework::DigestWords words = VYNFramework::digest_words();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Account& account : m_accounts) {
        if (account.number != number) continue;
        const std::string first = md5_hex(number + ":" + words.realm + ":" + account.password);
        const std::string second = md5_hex(words.method + ":");
        if (md5_hex(first + ":" + words.nonce + ":" + second) != digest) {
            return R"(UCS5{"status":-2})";
        }
        return R"(UCS5{"status":0,"user":{"uid":")" + account.uid + R"("}})";
    }
    return R"(UCS5{"status":-93})";
}

void PresenceServerDouble::Push(const std::string& text) {
    std::string ip;
    uint16_t port = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ip = m_client_ip;
        port = m_client_port;
        m_sent.push_back(text);
    }
    if (port != 0) m_node.SendCustomMessage(kNode, ip, port, text, 0, "UCService");
}

void PresenceServerDouble::OnText(const VYNFramework::VYNPMessage& request) {
    const VYNFramework::type36_attr& payload = request.attr36;
    const std::string whole(payload.text1, payload.present ? payload.len1 : 0);
    Text text;
    text.time = SnClock::now();
    std::string credential;
    if (whole.size() >= 4 && whole.compare(0, 3, "UCS") == 0 && whole[3] >= '0' &&
        whole[3] <= '9') {
        text.kind = whole[3] - '0';
        const char* start = whole.data() + 4;
        const char* end = nullptr;
        cJSON* json = cJSON_ParseWithLengthOpts(start, whole.size() - 4, &end, false);
        if (json != nullptr) {
            text.json.assign(start, static_cast<size_t>(end - start));
            credential.assign(end, static_cast<size_t>(whole.data() + whole.size() - end));
            text.number = text_member(json, text.kind == 4 ? "mobile" : "id");
            if (text.kind == 4) {
                const std::string answer = DigestAnswer(text.number, text_member(json, "password"));
                cJSON_Delete(json);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_texts.push_back(text);
                }
                Push(answer);
                return;
            }
            cJSON_Delete(json);
        }
    }
    text.credential_ok = KnownToken(credential);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(text);
    }
    if (!text.credential_ok) Push(R"(UCS6{"status":"-1"})");
}

}  // namespace lumavo::doubles
