// The agent's contact records in the overlay: publication with the registration it completes,
// withdrawal, and the callee and conference look-ups with their answers.
#include <cstring>

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/overlay/CVYNClient.h"
#include "agent/overlay/SipContact.h"
#include "agent/overlay/VYNValues.h"

namespace morvik {
namespace {

constexpr std::chrono::milliseconds kCalleePoll{100};
// 81 polls of 100 ms limit a callee look-up to 8.1 s.
constexpr int kCalleePolls = 81;
constexpr std::chrono::milliseconds kConferPoll{200};
// 37 polls of 200 ms limit a conference look-up to 7.4 s.
constexpr int kConferPolls = 37;
constexpr const char* kConferenceKey = "conference";

// strnlen keeps the read within `size` bytes even when the field holds no terminator.
std::string AddressText(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

}  // namespace

int CVYNClient::SetValue(bool remember, const std::string& key, const std::string& value) {
    char keyField[kVYNKeySize];
    CopyVYNKey(keyField, key);
    VYNFramework::IDHTNode* node = Node();
    if (remember) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Opens the filter before the library call, because the answer can come on a library
        // thread before transactionId is known here.
        m_sipContactTrans.Starting();
    }
    unsigned transactionId = 0;
    int result = node ? node->SetValue(keyField, value.c_str(), static_cast<int>(value.size()),
                                       &m_setValueCb, false, &transactionId)
                      : -1;
    bool answeredEarly = false;
    if (remember) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Started takes the id and hands back an answer that came early. After a failure, a null
        // node included, Stop ends the wait for an answer.
        if (result == 0)
            answeredEarly = !m_sipContactTrans.Started(transactionId).empty();
        else
            m_sipContactTrans.Stop();
    }
    CAgentLog::Instance().Info("VYN SetValue Key [%s], Value [%s], return %d.", keyField,
                               value.c_str(), result);
    // The call manager is told with the mutex released, here and in OnSetValueAnswer, so code it
    // reaches can call the adapter without a deadlock.
    if (answeredEarly) NoteRegistration();
    return result;
}

int CVYNClient::AddPubedResource(const std::string& key, const std::string& withdrawal) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pubedResources.push_back(PublishedResource{key, withdrawal});
    return 0;
}

std::vector<PublishedResource> CVYNClient::PubedResources() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pubedResources;
}

void CVYNClient::CleanPubedResource() {
    CAgentLog::Instance().Info("Agent Clean Pubed VYN Resource.\n");
    // Takes one entry a round and drops the mutex before publishing, so an entry added meanwhile
    // is withdrawn too. An entry leaves the list first, so a failed withdrawal is not tried again.
    for (;;) {
        PublishedResource first;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pubedResources.empty()) return;
            first = m_pubedResources.front();
            m_pubedResources.erase(m_pubedResources.begin());
        }
        // With `false` the contact's filter stays untouched, so the withdrawal is not awaited as a
        // registration.
        SetValue(false, first.key, first.withdrawal);
    }
}

void CVYNClient::OnSetValueAnswer(const char* key, const VYNFramework::PeerAddress* node,
                                  unsigned transactionId) {
    CAgentLog& log = CAgentLog::Instance();
    std::string keyText = key ? AddressText(key, kVYNKeySize) : std::string();
    if (!node) {
        log.Info("SetValue[key=%s], VYN Client response NULL Error.", keyText.c_str());
        return;
    }
    log.Info("SetValue[key=%s] response from node[UDP:%s:%d][TCP:%s:%d]", keyText.c_str(),
             AddressText(node->address.udp_ip, sizeof(node->address.udp_ip)).c_str(),
             node->address.udp_port,
             AddressText(node->address.tcp_ip, sizeof(node->address.tcp_ip)).c_str(),
             node->address.tcp_port);
    bool sipContact = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Answers to other publications, withdrawals among them, are logged above and go no
        // further.
        sipContact = m_sipContactTrans.Accept(transactionId, true);
    }
    if (sipContact) NoteRegistration();
}

void CVYNClient::NoteRegistration() {
    CAgentLog::Instance().Info("VYNC Set Sip Contact Success!");
    CCallManager::ReportRegisterDone(0);
}

int CVYNClient::GetSipCallee(const std::string& number, std::string* contact) {
    // The key is cut to leave room for the terminator; the condition and the later contact check
    // use the whole number.
    std::string keyField(number, 0, std::min(number.size(), kVYNKeySize - 1));
    CAgentLog& log = CAgentLog::Instance();
    int result = RunContactLookup(keyField, LookupCondition(number), number, kCalleePoll,
                                  kCalleePolls, contact);
    if (result == 408) {
        log.Info("MakeCall GetSipCallee Time out.\n");
    } else if (result == 404) {
        log.Info("GetSipCallee Sip Callee not found.");
    } else {
        log.Info("GetSipCallee complete.");
    }
    return result;
}

int CVYNClient::GetSipConfer(std::string* contact) {
    std::string condition = LookupCondition(kConferenceKey);
    // Here the condition text itself, cut to the key size, is the key, while GetSipCallee uses the
    // bare number.
    std::string keyField(condition, 0, std::min(condition.size(), kVYNKeySize - 1));
    CAgentLog::Instance().Info("Before Get Conference Addr: %s", condition.c_str());
    int result = RunContactLookup(keyField, condition, "", kConferPoll, kConferPolls, contact);
    // Maps the shared codes to this method's own: 408 gives -2, 404 gives -1, a found contact 0.
    if (result == 408) return -2;
    if (result == 404) {
        CAgentLog::Instance().Info("GetSipConfer Sip ConferID not found.");
        return -1;
    }
    return 0;
}

int CVYNClient::RunContactLookup(const std::string& keyField, const std::string& condition,
                                 const std::string& number, std::chrono::milliseconds poll,
                                 int polls, std::string* contact) {
    // Held through the whole wait. The answer callback takes only m_mutex, so it can still
    // deliver; take the slot before m_mutex, as here.
    std::lock_guard<std::mutex> slot(m_lookupSlot);  // one look-up at a time
    VYNFramework::IDHTNode* node = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        node = pNode;
        // Flag, contacts, number and filter change under one lock, so nothing left from the
        // previous look-up can end or answer this one.
        m_bCalleeDone.store(false);
        m_calleeContacts.clear();
        m_strLookupNumber = number;
        m_calleeTrans.Starting();
    }
    char field[kVYNKeySize];
    CopyVYNKey(field, keyField);
    unsigned transactionId = 0;
    CAgentLog::Instance().Info("Before GetValue");
    int sent = node ? node->GetValue(field, &m_calleeCb, &transactionId, condition.c_str(),
                                     static_cast<int>(condition.size()))
                    : -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A null node or a refused request gives 404 at once, without a wait, and puts the done
        // flag back to its idle value.
        if (sent != 0) {
            m_calleeTrans.Stop();
            m_bCalleeDone.store(true);
            return 404;
        }
        // Early answers are applied before the wait; if one brought a contact, the flag is already
        // set and the wait has nothing left to wait for.
        for (const CalleeAnswer& early : m_calleeTrans.Started(transactionId))
            ApplyCalleeAnswerLocked(early);
    }
    // The answer callback wakes the wait; the limit is the polls' total.
    const bool answered = m_sleeper.SleepUntil(poll * polls, [this] {
        return m_bCalleeDone.load();
    }) == Sleeper::Until::Done;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calleeTrans.Stop();  // a late answer of this look-up reaches no other
    m_bCalleeDone.store(true);
    // A contact that arrives between the time-out and this lock still counts and gives 0. 408
    // means that nothing ended the wait, 404 that the answers ended without a usable contact.
    if (!answered && m_calleeContacts.empty()) return 408;
    if (m_calleeContacts.empty()) return 404;
    *contact = m_calleeContacts.front();
    return 0;
}

void CVYNClient::OnCalleeAnswer(const char* key, const char* value, int length, int status,
                                unsigned transactionId) {
    std::string keyText = key ? AddressText(key, kVYNKeySize) : std::string();
    // The text is copied by its length, not up to a terminator. A null value or a length of 0 or
    // less gives an empty text, whose status still counts.
    CalleeAnswer answer{
        value && length > 0 ? std::string(value, static_cast<size_t>(length)) : std::string(),
        status};
    CAgentLog::Instance().Info("OnGetSipCalleeResponse [key=%s] response [%s]", keyText.c_str(),
                               answer.value.c_str());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_calleeTrans.Accept(transactionId, answer)) return;
        ApplyCalleeAnswerLocked(answer);
    }
    m_sleeper.Wake();
}

// The caller must hold m_mutex, which guards the contacts and the number read here.
void CVYNClient::ApplyCalleeAnswerLocked(const CalleeAnswer& answer) {
    CAgentLog& log = CAgentLog::Instance();
    // A value of one or two bytes is not parsed, but its status is still read below.
    if (answer.value.size() > 2) {
        std::string recordKey;
        std::vector<LookupRecord> records;
        ParseLookupRecords(answer.value.data(), answer.value.size(), &recordKey, &records);
        bool conference = recordKey == kConferenceKey;
        for (const LookupRecord& record : records) {
            std::string found = ParseSipContact(record.value);
            // Conference records pass whatever their type. A callee record needs the type "sip"
            // and a contact matching the number; otherwise it is skipped and does not end the
            // wait.
            if (conference) {
                log.Info("Set Found Conference SipContct : [%s]", found.c_str());
            } else if (record.type != "sip" || !IsCalleeContact(found, m_strLookupNumber)) {
                log.Info("Callee record not a SIP contact of %s: [%s]", m_strLookupNumber.c_str(),
                         found.c_str());
                continue;
            } else {
                log.Info("Set Found Callee SipContct : [%s]", found.c_str());
            }
            // The first usable contact ends the wait without status 1, and RunContactLookup
            // returns the front of the list.
            AddUniqueValue(&m_calleeContacts, found);
            m_bCalleeDone.store(true);
        }
    }
    // Status 1 ends the wait even without a contact, so the caller gets 404 instead of waiting for
    // the time-out.
    if (answer.status == 1) {
        log.Info("GetSipCalleeCallBack Get Callee Complete.");
        m_bCalleeDone.store(true);
    }
}

}  // namespace morvik
