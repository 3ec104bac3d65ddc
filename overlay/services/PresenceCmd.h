// PresenceCmd and PresenceCmdMgr: one presence text on its way to the presence server, waiting
// for its answer, and the registry of the texts under way by sequence number.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "log/Logger.h"
#include "node/AppCallbacks.h"
#include "services/PresenceSequence.h"

namespace VYNFramework {

// Ownership: made by PresenceCmdMgr::create_cmd; registered in the manager, then handed to the
// overlay as the answer callback of its send. Whoever takes it out of the manager deletes it:
// its answer (the final one), or the sender when the send failed before any answer. Nothing
// touches a command once its send started, but through the manager.
class PresenceCmd : public ISendMessageCallBack {
public:
    static constexpr int kMaxLength = 1400;

    PresenceCmd(int message_id, const char* data, int length, ISendMessageCallBack* callback,
                uint32_t sequence);
    ~PresenceCmd() override;
    PresenceCmd(const PresenceCmd&) = delete;
    PresenceCmd& operator=(const PresenceCmd&) = delete;

    // Forwards the answer to the sender's callback (when given); a final or failed answer takes
    // the command out of the manager and deletes it. Runs on a worker.
    int OnSendMessageResponse(NodeName* destination, PeerAddress* peer, int success,
                              unsigned transaction_id, int* message_id, const char* data,
                              int length, bool last, bool* proceed) override;

    uint32_t sequence() const { return m_sequence; }
    int message_id() const { return m_message_id; }
    const std::string& data() const { return m_data; }

private:
    const int m_message_id;
    const std::string m_data;                // at most kMaxLength bytes
    ISendMessageCallBack* const m_callback;  // not owned; may be null
    const uint32_t m_sequence;
    Logger m_log{"PresenceCmd"};
};

// Process-wide (made on first use, kept until the process ends). The map is guarded by its
// mutex; the sequence counter by its own.
class PresenceCmdMgr {
public:
    static PresenceCmdMgr* instance();

    // A new command with the next sequence number.
    PresenceCmd* create_cmd(int message_id, const char* data, int length,
                            ISendMessageCallBack* callback);
    // SUCCESS; INVALID_PARAM without a command; ALREADY_EXIST for a number already registered.
    int add_presence_cmd(PresenceCmd* cmd);
    // The command of that number taken out of the map (the caller owns it), or null.
    PresenceCmd* remove_presence_cmd(uint32_t sequence);
    size_t size() const;

private:
    PresenceCmdMgr() = default;

    Logger m_log{"PresenceCmdMgr"};
    PresenceSequence m_sequence;
    mutable std::mutex m_mutex;
    std::map<uint32_t, PresenceCmd*> m_cmds;  // guarded by m_mutex
};

}  // namespace VYNFramework
