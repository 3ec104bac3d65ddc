// ResourceMgr: the value store. Publishes the node's values to its super node, keeps them in the
// publish table and sends them again before they expire, withdraws them, starts value lookups,
// and recognises the kick notice among custom messages. Its 1000 ms tick also drives the client
// node's keep-alive, reboot and self-check.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "log/Logger.h"
#include "services/PublishTable.h"
#include "services/ValueCheck.h"
#include "timer/TimerQueue.h"
#include "timer/VYNTimer.h"
#include "timer/VYNTimerTask.h"

namespace VYNFramework {

class IGetValueCallBack;
class ISetValueCallBack;
class SendCountdown;
class Transaction;
class VYNPMessage;
class VYN_Param_Custom_Message;
class VYN_Param_LObject;
class VYN_Param_Publish;

// Threads: publish and UserLookup run on the callers' threads, on_set_response and
// on_custom_message on workers, the tick on the manager's timer thread (or the test that drives
// expire_due). The publish table has its own mutex; the rest is set up before the timer starts.
//
// Ownership: parameters and LObjects go to the transactions they start; callbacks are never
// owned. The time source (monotonic by default) dates the refreshes.
class ResourceMgr : public VYNTimerTask, public VYNTimer {
public:
    static constexpr int32_t kPeriodMs = 1000;
    // Resource ids: MD5 of the key bytes.
    static constexpr int32_t kResourceHashAlgorithm = 6;
    static constexpr int32_t kResourceIdLength = 16;
    // Room of a lookup's user message.
    static constexpr size_t kUserMessageSize = 1400;
    // Longest wait of withdraw_all for the first sends of its withdrawals.
    static constexpr int kWithdrawWaitMs = 2000;

    // The manager, created on first use under its creation mutex.
    static ResourceMgr* instance();
    // Deletes the manager (its thread stopped first by the framework stop).
    static void release();

    // A manager dating its refreshes by `now` (tests give their own clock and call expire_due).
    explicit ResourceMgr(TimerQueue::TimeSource now = TimeValue::now);
    ~ResourceMgr() override;
    ResourceMgr(const ResourceMgr&) = delete;
    ResourceMgr& operator=(const ResourceMgr&) = delete;

    // The value check (ValueCheck) on the client's facts; a "vynp" value is then registered as a
    // candidate address of the UDP socket.
    int check_value(const char* text, int length, CheckedValue* out);

    // Publishes a value text under `key`: checked, compressed, entered in the publish table and
    // sent to the current super node (Local_Set_Value). SUCCESS with the id in *transaction_id;
    // INVALID_PARAM for a null key or value, a value that fails the check or whose compressed
    // form exceeds 1400 bytes; NO_SN without a super node (the callback is then told at once,
    // with no node and id 0).
    int publish(const char* key, int key_length, const char* value, int value_length,
                unsigned* transaction_id, ISetValueCallBack* callback);

    // Looks `key` up through the current super node (Local_Get_Value). `next`, when given, is the
    // message to send to what the lookup finds (owned from the call on). SUCCESS with the id in
    // *transaction_id; NO_SN without a super node, or the failure to start: *transaction_id is
    // then 0 and the callback has had its one final call.
    int UserLookup(const char* key, int key_length, unsigned* transaction_id,
                   IGetValueCallBack* callback, VYN_Param_Custom_Message* next,
                   const char* user_message);

    // A 200 set answer with an expiry: the values it published refresh from now. 0.
    int on_set_response(const VYNPMessage& response);
    // A custom message addressed to the node: 0 for an ordinary one; for "USER_KICKED{json}"
    // naming this user, public ip, port and session, logs the node off and returns USER_KICKED;
    // SHOULD_NOT_BE_HERE for a notice meant for someone else; INVALID_PARAM without a message or
    // for a notice that does not parse.
    int on_custom_message(const VYNPMessage* message);

    // Sends every published value again with "expires" "0" (when a super node is known) and
    // empties the table. With `wait_sent` it returns once each withdrawal request has been sent
    // at least once (at most kWithdrawWaitMs, logged when it runs out), so that what the caller
    // sends next (a Leave) follows them; a worker thread must not wait.
    void withdraw_all(bool wait_sent = true);
    // Empties the table without sending anything. 0.
    int clear_publish_table();
    // Removes the published sip contacts.
    void erase_sip_resource();

    // The tick: refreshes what is due, then the client node's housekeeping.
    int on_timeout(const TimeValue& now, void* arg) override;

    void set_timer_id(int32_t id) { m_timer_id = id; }
    int32_t get_timer_id() const { return m_timer_id; }
    const PublishTable& table() const { return m_table; }

private:
    // Sends one stored resource in a Local_Set_Value without callback; false when no super node
    // is known. `withdrawal` marks a send whose answers are not waited for; `unsent`, when given,
    // counts the request until its first send.
    bool send_stored(const PublishedResource& resource, bool withdrawal,
                     const std::shared_ptr<SendCountdown>& unsent = nullptr);
    // The current super node's preferred address; false (logged by get_cp) when none.
    static bool super_node_address(std::string* ip, uint16_t* port);
    // Creates a transaction of `type` for `param` toward ip:port over UDP, with its id in *id;
    // null (param deleted) when the kind cannot be made. The transaction is not dispatched.
    static Transaction* prepare(int32_t type, VYN_Param_LObject* param, const std::string& ip,
                                uint16_t port, uint32_t* id);
    // A set parameter carrying `resource` in its LObject.
    static VYN_Param_Publish* publish_param(const PublishedResource& resource);
    static std::string resource_id(const char* key, int key_length);

    TimerQueue::TimeSource m_now;
    Logger m_log{"ResourceMgr"};
    PublishTable m_table{m_log};
    std::atomic<int32_t> m_timer_id{-1};
    std::atomic<bool> m_seeded{false};
};

}  // namespace VYNFramework
