/*
 * Tracks presence texts between their send and their final answer. The manager numbers a command
 * and holds it in a map; the answer passes through the command to the sender's callback and then
 * takes it out by its number. Removal under the mutex decides who deletes: only the caller that
 * gets the pointer back may do so. Thus an answer and a failed send cannot both free one command.
 */
#include "services/PresenceCmd.h"

#include "ResultCode.h"

namespace VYNFramework {

PresenceCmd::PresenceCmd(int message_id, const char* data, int length,
                         ISendMessageCallBack* callback, uint32_t sequence)
    : m_message_id(message_id),
      m_data(data != nullptr && length > 0 ? std::string(data, static_cast<size_t>(length)) : ""),
      m_callback(callback),
      m_sequence(sequence) {
    m_log.debug("[SeqNo=%x] PresenceCmd %p created", m_sequence, static_cast<void*>(this));
}

PresenceCmd::~PresenceCmd() {
    m_log.debug("[SeqNo=%x] PresenceCmd %p deleted", m_sequence, static_cast<void*>(this));
}

// The sender's callback runs first, while the command still exists. The command stays registered
// only for a successful answer that has a peer and is not the last; a failure, a null peer or the
// last answer ends it.
int PresenceCmd::OnSendMessageResponse(NodeName* destination, PeerAddress* peer, int success,
                                       unsigned transaction_id, int* message_id, const char* data,
                                       int length, bool last, bool* proceed) {
    if (m_callback != nullptr) {
        m_callback->OnSendMessageResponse(destination, peer, success, transaction_id, message_id,
                                          data, length, last, proceed);
    }
    if (success != 0 && peer != nullptr && !last) return 0;
    // Null means another caller has already taken the command, so nothing is deleted here. After
    // the delete no member may be touched.
    if (PresenceCmd* taken = PresenceCmdMgr::instance()->remove_presence_cmd(m_sequence)) {
        delete taken;  // this command
    }
    return 0;
}

PresenceCmdMgr* PresenceCmdMgr::instance() {
    static PresenceCmdMgr* manager = new PresenceCmdMgr();  // kept until the process ends
    return manager;
}

// Only builds the command: it is not in the map until add_presence_cmd, and the caller owns it
// until then. The first one gets number fe000001.
PresenceCmd* PresenceCmdMgr::create_cmd(int message_id, const char* data, int length,
                                        ISendMessageCallBack* callback) {
    return new PresenceCmd(message_id, data, length, callback, m_sequence.next());
}

int PresenceCmdMgr::add_presence_cmd(PresenceCmd* cmd) {
    const uint32_t sequence = cmd != nullptr ? cmd->sequence() : 0;
    m_log.debug("add_presence_cmd(%x) enter", sequence);
    int result = INVALID_PARAM;
    if (cmd != nullptr) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // emplace leaves an existing entry alone, so on ALREADY_EXIST the new command is not
        // registered and stays with the caller.
        result = m_cmds.emplace(sequence, cmd).second ? SUCCESS : ALREADY_EXIST;
    }
    m_log.debug("add_presence_cmd(%x) return %s", sequence, result_name(result));
    return result;
}

PresenceCmd* PresenceCmdMgr::remove_presence_cmd(uint32_t sequence) {
    m_log.debug("remove_presence_cmd(%x) enter", sequence);
    PresenceCmd* taken = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_cmds.find(sequence);
        if (it != m_cmds.end()) {
            taken = it->second;
            m_cmds.erase(it);
        }
    }
    m_log.debug("remove_presence_cmd(%x) return %x", sequence, taken != nullptr ? sequence : 0u);
    return taken;
}

size_t PresenceCmdMgr::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cmds.size();
}

}  // namespace VYNFramework
