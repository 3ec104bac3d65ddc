/*
 * Collects the relays from the answers to a fetch and, when the fetch ends, replaces the manager's
 * lists or leaves them alone. Each transaction id has its own entry, created by its first answer
 * with a value and removed at its end. The whole handler runs under one lock, so overlapping
 * fetches do not mix.
 */
#include "services/GetRelayServerCallBack.h"

#include "services/RelayAnswer.h"

namespace VYNFramework {
namespace {

constexpr int kFetchEnded = 1;
// Fetches that never end (a lost lookup) are dropped, oldest first, past this many.
constexpr size_t kMaxOpenFetches = 8;

}  // namespace

GetRelayServerCallBack* GetRelayServerCallBack::instance() {
    static GetRelayServerCallBack receiver(*RelayManager::instance());
    return &receiver;
}

int GetRelayServerCallBack::OnGetValueResponse(const char* key, const char* value, int length,
                                               int status, NodeName* owner,
                                               unsigned transaction_id, bool* proceed) {
    (void)owner, (void)proceed;
    const char* key_text = key != nullptr ? key : "";
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.debug("GetValue[key=%s] response %s,transId=%u,status=%d", key_text,
                value != nullptr ? "(value)" : "(null)", transaction_id, status);
    if (value != nullptr && length > 0) {
        RelayBridge* bridge = m_manager.bridge();
        const RelayLocation local{bridge->GetLocalArea(), relay_isp_code(bridge->GetLocalISP())};
        Fetch& fetch = m_fetches[transaction_id];
        bool readable = false;
        const int parsed = ParseRelayAnswer(value, static_cast<size_t>(length), local, fetch.lists,
                                            m_log, &readable);
        // One readable answer is enough for the whole fetch; a later unreadable one does not undo
        // it.
        fetch.answered = fetch.answered || readable;
        // The ninth open fetch removes the one with the lowest transaction id. That may be the
        // entry just filled, so the reference above must not be used after this line.
        if (m_fetches.size() > kMaxOpenFetches) m_fetches.erase(m_fetches.begin());
        if (parsed == -1)
            m_log.error("nAnaRet=%d or GetSigEvtBySessionId m_nSid=%d return false", parsed,
                        m_nSid);
        else
            m_log.debug("OnGetValueResponse SingleCond m_nSid=%d success", m_nSid);
    } else if (status != kFetchEnded) {
        m_log.error("GetValue[key=%s] failed", key_text);
    }
    // Checked separately from the value, since a single call may bring both the last answer and
    // the end.
    if (status == kFetchEnded) {
        m_log.debug("GetVale[key=%s] exit now,its status==EndGetValue", key_text);
        Fetch brought;
        const auto fetch = m_fetches.find(transaction_id);
        if (fetch != m_fetches.end()) {
            brought = std::move(fetch->second);
            m_fetches.erase(fetch);
        }
        // A fetch without an entry leaves the default, unanswered one, so the known relays stay.
        if (brought.answered)
            m_manager.SetRelayServerLists(brought.lists);
        else
            m_log.error("GetValue[key=%s] ended without an answer,the known relays are kept",
                        key_text);
        // Set after the lists are handed over, so a waiter finds the new ones, and also after a
        // failed fetch, so it is released either way.
        m_manager.fetch_ended().set();
    }
    return 0;
}

}  // namespace VYNFramework
