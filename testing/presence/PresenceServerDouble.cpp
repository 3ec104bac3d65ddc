/*
 * Holds the server's controls, its sending side and the record that tests wait on. A custom
 * message reaching the node runs the callback installed by Rescript, which hands it to OnText; the
 * messages that result are collected under m_mutex and go out through Deliver once it is released.
 * Deliver and Rescript take that mutex themselves, so their callers must have let go of it.
 * Changes to the record wake the waiting methods through m_changed.
 */
#include "testing/presence/PresenceServerDouble.h"

#include <algorithm>
#include <tuple>

#include "protocol/Method.h"

namespace lumavo::doubles {

PresenceServerDouble::PresenceServerDouble() { Rescript(); }

std::string PresenceServerDouble::RecordValue() const {
    return "udp:127.0.0.1:" + std::to_string(Port());
}

void PresenceServerDouble::PublishIn(SuperNodeDouble& sn, const std::string& owner,
                                     const std::string& key) const {
    sn.Put(key, owner, RecordValue());
}

// Duplicates are not checked. Lookups scan from the front, so of two accounts with the same number
// or credential the one added first is used.
void PresenceServerDouble::AddAccount(const Account& account) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts.push_back(account);
}

void PresenceServerDouble::SetFriends(const std::string& number,
                                      const std::vector<std::string>& friends) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_friends[number] = friends;
}

void PresenceServerDouble::FollowRecord(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record = std::make_unique<AccountRecordReader>(path);
}

void PresenceServerDouble::Refresh() {
    std::vector<Message> out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        out = Learn();
    }
    Deliver(out);
}

void PresenceServerDouble::SetPresence(const std::string& number, int pres,
                                       const std::string& extra_info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_presence[number] = {pres, extra_info};
}

void PresenceServerDouble::SetClient(const std::string& ip, uint16_t port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client_ip = ip;
    m_client_port = port;
}

void PresenceServerDouble::SetSilent(bool silent) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_silent = silent;
    }
    // The node answers from a copy of the controls, so a changed flag has no effect until it is
    // scripted again.
    Rescript();
}

void PresenceServerDouble::SetAnswer(int status, const std::string& reply) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = status;
        m_reply = reply;
    }
    Rescript();
}

void PresenceServerDouble::Rescript() {
    SnAnswer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        answer = SuperNodeDouble::MessageReply(m_reply, m_status);
        answer.silent = m_silent;
    }
    // The callback only reads the request and leaves the reply alone. It captures this, so the
    // node must stop before the other members are destroyed.
    answer.fill_from = [this](const VYNFramework::VYNPMessage& request, const std::string& ip,
                              uint16_t port, VYNFramework::VYNPMessage&) {
        OnText(request, ip, port);
    };
    m_node.Script(kNode, VYNFramework::METHOD_SEND_CUSTOM_MESSAGE, answer);
}

bool PresenceServerDouble::SendText(const std::string& text, const std::string& number) {
    Message message{number, "", 0, text};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (number.empty()) {
            message.ip = m_client_ip;
            message.port = m_client_port;
        } else {
            auto it = m_addresses.find(number);
            if (it != m_addresses.end()) std::tie(message.ip, message.port) = it->second;
        }
    }
    // Port 0 stands for "no address": the message starts with it, and only a known account address
    // or one given to SetClient replaces it.
    if (message.port == 0) return false;
    Deliver({message});
    return true;
}

void PresenceServerDouble::Deliver(const std::vector<Message>& messages) {
    for (const Message& message : messages) {
        {
            // Recorded before it is sent, so a client's reaction to a message cannot come before
            // its entry in Sent(). The lock is dropped again before the node is called.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.push_back(message);
        }
        m_changed.notify_all();
        m_node.SendCustomMessage(kNode, message.ip, message.port, message.text, 0, "UCService");
    }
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

bool PresenceServerDouble::WaitFor(int kind, size_t count,
                                   std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate runs with m_mutex held, so it counts for itself; calling Count() here would
    // lock the same mutex twice. Texts dropped by ClearRecord no longer count.
    return m_changed.wait_for(lock, timeout, [&] {
        size_t n = 0;
        for (const Text& text : m_texts) n += text.kind == kind;
        return n >= count;
    });
}

std::vector<std::string> PresenceServerDouble::Sent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    for (const Message& message : m_sent) texts.push_back(message.text);
    return texts;
}

std::vector<PresenceServerDouble::Message> PresenceServerDouble::Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

bool PresenceServerDouble::WaitSent(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_sent.size() >= count; });
}

void PresenceServerDouble::ClearRecord() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.clear();
    m_sent.clear();
}

}  // namespace lumavo::doubles
