/*
 * Tracks whether one presence server still answers and sends it heartbeats and presence texts
 * through the installed client. Each tick lowers a counter that an answer puts back to its start,
 * and tells the caller whether to send a heartbeat or give the server up. The caller acts on that
 * result; a tick sends nothing itself.
 */
#include "services/UCSProxy.h"

#include "ResultCode.h"
#include "node/Client.h"
#include "services/PresenceCmd.h"
#include "src/sys/TimeOfDay.h"

namespace VYNFramework {

UCSProxy::UCSProxy(const UcsRecord& record, int interval_s) : m_record(record) {
    reset(interval_s);
}

void UCSProxy::reset(int interval_s) {
    m_expires = kAliveTicks;
    m_alive = kAliveTicks;
    m_interval = interval_s;
    Client* client = Client::installed();
    const timeval now = client != nullptr ? client->now() : timeval{};
    m_next_heartbeat = timeval_add(now, timeval{interval_s, 0});
    m_log.debug("[UCS:%s] Reset expires to %ds,alive time to %ds,heartbeat interval %ds",
                address().c_str(), m_expires, m_alive, m_interval);
}

// The counter drops before it is tested: from 50, an unanswered server gets 49 more ticks and the
// 50th says goodbye, even if a heartbeat is due then.
int UCSProxy::tick() {
    --m_alive;
    m_log.debug("[UCS:%s] Alive time:%d", address().c_str(), m_alive);
    if (m_alive <= 0) {
        m_log.debug("[UCS:%s] Time to say goodbye", address().c_str());
        return TICK_GOODBYE;
    }
    Client* client = Client::installed();
    if (client == nullptr || !client->is_expired(m_next_heartbeat)) return TICK_NOTHING;
    m_log.debug("[UCS:%s] Time to say hello", address().c_str());
    // Dated from the present and not from the missed due time, so a late tick does not set off a
    // burst of heartbeats.
    m_next_heartbeat = timeval_add(client->now(), timeval{m_interval, 0});
    return TICK_HELLO;
}

int UCSProxy::keep_alive(const std::string& text, uint32_t sequence,
                         ISendMessageCallBack* callback) {
    if (text.empty()) {
        m_log.error("Keep alive message empty");
        return INVALID_PARAM;
    }
    Client* client = Client::installed();
    if (client == nullptr) return NULL_POINTER;
    {
        std::lock_guard<std::mutex> lock(m_pending_lock);
        // Noted before the send, since the answer may arrive on a worker before the send returns.
        // A failed send takes the number out again.
        m_pending.insert(sequence);
    }
    int message_id = static_cast<int>(sequence);
    unsigned transaction_id = 0;
    const int result = client->SendMsgToAddress(
        m_record.name.c_str(), m_record.ip.c_str(), m_record.port, &message_id, text.data(),
        static_cast<int>(text.size()), callback, true, &transaction_id);
    if (result != SUCCESS) take_pending(sequence);
    return result;
}

bool UCSProxy::take_pending(uint32_t sequence) {
    std::lock_guard<std::mutex> lock(m_pending_lock);
    return m_pending.erase(sequence) > 0;
}

int UCSProxy::send(int* message_id, const char* text, int length, ISendMessageCallBack* callback,
                   unsigned* transaction_id) {
    Client* client = Client::installed();
    if (client == nullptr) return NULL_POINTER;
    PresenceCmdMgr* commands = PresenceCmdMgr::instance();
    const int id = message_id != nullptr ? *message_id : 0;
    PresenceCmd* cmd = commands->create_cmd(id, text, length, callback);
    // Copied while the command is still ours: once registered, it may be removed by its answer on
    // another thread.
    const uint32_t sequence = cmd->sequence();
    const std::string data = cmd->data();
    if (commands->add_presence_cmd(cmd) != SUCCESS) {
        delete cmd;
        return INVALID_STATE;
    }
    // From here the command belongs to the manager and its answer.
    int sent_id = id;
    const int result = client->SendMsgToAddress(
        m_record.name.c_str(), m_record.ip.c_str(), m_record.port, &sent_id, data.data(),
        static_cast<int>(data.size()), cmd, true, transaction_id);
    // Goes by the number and not the pointer, so a command already taken out of the manager is not
    // deleted twice.
    if (result != SUCCESS) delete commands->remove_presence_cmd(sequence);
    return result;
}

}  // namespace VYNFramework
