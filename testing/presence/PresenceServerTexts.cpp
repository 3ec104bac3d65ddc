// How the presence-server double reads a UCS text and what it sends back.
#include <cJSON.h>
#include <mbedtls/md5.h>

#include <algorithm>
#include <string>

#include "node/JsonText.h"
#include "node/LoginDigest.h"
#include "testing/presence/PresenceServerDouble.h"

namespace lumavo::doubles {
namespace {

std::string ucs_md5_hex(const std::string& text) {
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return HexText(digest, sizeof digest);
}

// Gives an empty string when the object is null, the member is missing or its value is not a
// string, so callers need no check of their own. cJSON_GetObjectItem ignores the case of the name.
std::string ucs_text_member(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItem(object, name);
    return cJSON_IsString(item) ? item->valuestring : "";
}

}  // namespace

const PresenceServerDouble::Account* PresenceServerDouble::Holder(
    const std::string& credential) const {
    // Accounts made by Learn have an empty token, which an empty credential would otherwise match.
    if (credential.empty()) return nullptr;
    for (const Account& account : m_accounts) {
        if (account.token == credential || account.uid == credential) return &account;
    }
    if (m_token_digests.empty()) return nullptr;
    // Followed records supply tokens only as digests, so the credential is hashed and looked up as
    // a number. The returned pointer leads into m_accounts and holds only until an account is
    // added or the lock is released.
    auto learnt = m_token_digests.find(Sha256Text(credential));
    if (learnt == m_token_digests.end()) return nullptr;
    for (const Account& account : m_accounts) {
        if (account.number == learnt->second) return &account;
    }
    return nullptr;
}

std::vector<PresenceServerDouble::Message> PresenceServerDouble::Learn() {
    if (!m_record) return {};
    AccountRecordReader::Facts facts = m_record->Read();
    for (const auto& token : facts.tokens) {
        const std::string& number = token.second;
        // Entries are keyed by digest, so a newer token for a number is added beside the older
        // ones, which stay valid.
        m_token_digests[token.first] = number;
        if (std::none_of(m_accounts.begin(), m_accounts.end(),
                         [&](const Account& a) { return a.number == number; })) {
            m_accounts.push_back({number, "", "", "uid" + number, true});
        }
    }
    std::vector<Message> out;
    for (auto& [number, friends] : facts.friends) {
        std::vector<std::string> gained;
        // This refers to the stored list itself, so the comparison has to finish before the list
        // is replaced below. With old friends A and new friends A, B and C, of which A and B have
        // a state, only B is gained.
        const std::vector<std::string>& old = m_friends[number];
        for (const std::string& f : friends) {
            if (std::find(old.begin(), old.end(), f) == old.end() && m_presence.count(f) != 0)
                gained.push_back(f);
        }
        m_friends[number] = std::move(friends);
        auto address = m_addresses.find(number);
        if (gained.empty() || m_subscribed.count(number) == 0 || address == m_addresses.end())
            continue;
        out.push_back({number, address->second.first, address->second.second, PresenceText(gained)});
    }
    return out;
}

std::string PresenceServerDouble::DigestAnswer(const std::string& number,
                                               const std::string& digest) const {
    const VYNFramework::DigestWords words = VYNFramework::digest_words();
    for (const Account& account : m_accounts) {
        if (account.number != number) continue;
        // Builds the digest as HTTP Digest does without qop: MD5 of number:realm:password, then
        // MD5 of the method with an empty URI, then both joined around the nonce. The digest is
        // checked before the active flag, so an inactive account with a wrong password gets -2,
        // not -8.
        const std::string first = ucs_md5_hex(number + ":" + words.realm + ":" + account.password);
        const std::string second = ucs_md5_hex(words.method + ":");
        if (ucs_md5_hex(first + ":" + words.nonce + ":" + second) != digest) {
            return R"(UCS5{"status":-2})";
        }
        if (!account.active) return R"(UCS5{"status":-8})";
        return R"(UCS5{"status":0,"user":{"uid":")" + account.uid + R"("}})";
    }
    return R"(UCS5{"status":-93})";
}

std::string PresenceServerDouble::PresenceText(const std::vector<std::string>& numbers) const {
    VYNFramework::JsonDoc root = VYNFramework::new_json_object();
    cJSON* list = cJSON_AddArrayToObject(root.get(), "presence");
    for (const std::string& number : numbers) {
        auto it = m_presence.find(number);
        if (it == m_presence.end()) continue;
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "id", number.c_str());
        cJSON_AddStringToObject(item, "pres", std::to_string(it->second.pres).c_str());
        cJSON_AddStringToObject(item, "extraInfo", it->second.extra_info.c_str());
        // The array takes ownership of the item, which is freed together with root.
        cJSON_AddItemToArray(list, item);
    }
    return "UCS0" + VYNFramework::print_json(root.get());
}

std::vector<PresenceServerDouble::Message> PresenceServerDouble::Act(const Text& text,
                                                                     const Account& account,
                                                                     const std::string& json) {
    const std::string& number = account.number;
    // Done for every kind of text, so even a heartbeat, which does nothing else here, moves the
    // account's address.
    m_addresses[number] = {text.ip, text.port};
    std::vector<Message> out;
    if (text.kind == 2) {
        m_subscribed.insert(number);
        // Sent even when no friend has a state, with an empty array; a token login stays quiet in
        // that case.
        out.push_back({number, text.ip, text.port, PresenceText(m_friends[number])});
    } else if (text.kind == 1 || text.kind == 8) {
        VYNFramework::JsonDoc doc = VYNFramework::parse_json(json.data(), json.size());
        const cJSON* pres = cJSON_GetObjectItem(doc.get(), "pres");
        // A token login is the account coming online: it also subscribes to its friends.
        const bool login = text.kind == 8;
        // Only a JSON number counts as "pres"; a text or a missing member is stored as 0, as is a
        // token login.
        m_presence[number] = {!login && cJSON_IsNumber(pres) ? pres->valueint : 0,
                              ucs_text_member(doc.get(), "extraInfo")};
        if (login) {
            m_subscribed.insert(number);
            const std::vector<std::string>& friends = m_friends[number];
            if (std::any_of(friends.begin(), friends.end(),
                            [&](const std::string& f) { return m_presence.count(f) != 0; })) {
                out.push_back({number, text.ip, text.port, PresenceText(friends)});
            }
        }
        // Must follow the update of m_presence above, as the text is built from the stored state.
        // One notice then serves all subscribers that list this number; the publisher itself is
        // skipped.
        const std::string notice = PresenceText({number});
        for (const std::string& subscriber : m_subscribed) {
            const std::vector<std::string>& friends = m_friends[subscriber];
            auto address = m_addresses.find(subscriber);
            if (subscriber == number || address == m_addresses.end() ||
                std::find(friends.begin(), friends.end(), number) == friends.end()) {
                continue;
            }
            out.push_back({subscriber, address->second.first, address->second.second, notice});
        }
    }
    return out;
}

void PresenceServerDouble::OnText(const VYNFramework::VYNPMessage& request, const std::string& ip,
                                  uint16_t port) {
    const VYNFramework::type36_attr& payload = request.attr36;
    Text text;
    text.time = SnClock::now();
    text.raw.assign(payload.text1, payload.present ? payload.len1 : 0);
    text.ip = ip;
    text.port = port;
    const std::string& whole = text.raw;
    std::string credential;
    VYNFramework::JsonDoc json(nullptr, cJSON_Delete);
    if (whole.size() >= 4 && whole.compare(0, 3, "UCS") == 0 && whole[3] >= '0' &&
        whole[3] <= '9') {
        text.kind = whole[3] - '0';
        const char* start = whole.data() + 4;
        const char* end = nullptr;
        // The final false lets parsing stop behind the JSON value instead of failing on what
        // follows. UCS7{"id":"5"}tok gives kind 7, ten characters of JSON and, from end onwards,
        // the credential tok.
        json.reset(cJSON_ParseWithLengthOpts(start, whole.size() - 4, &end, false));
        if (json) {
            text.json.assign(start, static_cast<size_t>(end - start));
            credential.assign(end, static_cast<size_t>(whole.data() + whole.size() - end));
            text.number = ucs_text_member(json.get(), text.kind == 4 ? "mobile" : "id");
        }
    }
    std::vector<Message> out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Learning first lets a token recorded just before this text count for it. Messages
        // brought by the record also go out ahead of the answer.
        out = Learn();
        if (json && text.kind == 4) {
            const std::string answer =
                DigestAnswer(text.number, ucs_text_member(json.get(), "password"));
            // Only a successful login ties the number to this address; a refusal is still answered
            // to the sender.
            if (answer.find(R"("status":0)") != std::string::npos) {
                m_addresses[text.number] = {ip, port};
            }
            out.push_back({text.number, ip, port, answer});
        } else {
            // Text that is not UCS or whose JSON does not parse takes the same path as a bad
            // credential.
            const Account* account = json ? Holder(credential) : nullptr;
            text.credential_ok = account != nullptr;
            if (account == nullptr) {
                out.push_back({"", ip, port, R"(UCS6{"status":"-1"})"});
            } else {
                std::vector<Message> acted = Act(text, *account, text.json);
                out.insert(out.end(), acted.begin(), acted.end());
            }
        }
        // Stored last, when credential_ok is settled, and under the same lock as the state
        // changes: a test woken by WaitFor finds them applied. The messages are delivered
        // afterwards, so waiting for those needs WaitSent.
        m_texts.push_back(text);
    }
    m_changed.notify_all();
    Deliver(out);
}

}  // namespace lumavo::doubles
