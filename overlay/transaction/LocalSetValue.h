// Local_Set_Value: publishes the resources of an LObject to the access super node (PublishObject)
// and reports the stored node of each answer to the ISetValueCallBack.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "transaction/RemoteInert.h"
#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

struct peerinfo;

// Type code 4. Needs PCONNECTED. Answers are counted by response id (repeats ignored); the
// transaction waits for later answers until the one flagged as the end has been counted, and
// then stops retransmitting. A 302 moves the exchange to the next hop under the original id.
// Every failure reaches the callback once with last set and empties the publish table.
class Local_Set_Value : public Transaction_Template<VYN_Param_Publish> {
public:
    static constexpr int32_t kNoEndYet = 1024;
    static constexpr size_t kKeySize = 32;

    Local_Set_Value() { set_origin(ORIGIN_LOCAL); }

    std::string get_name() const override { return "Local_Set_Value"; }
    int excute() override;
    int on_response_ack(VYNPMessage* message) override;
    int on_ack(VYNPMessage*) override { return 0; }
    int handle_timeout() override;
    int check_state(LocalNode* node) override;

    // Calls the callback with (key, null, 0, last) and empties the publish table.
    void report_failure();

private:
    struct Decision {
        bool report = false;
        bool wait = false;
        bool delay_end = false;
        const peerinfo* stored = nullptr;
    };

    uint32_t reported_id() const;
    void fill_key(char (&key)[kKeySize]) const;
    // Counts the response id; false for a repeat.
    bool count_response(const VYNPMessage& message);
    Decision decide(const VYNPMessage& message, bool last);
    // Calls the callback for one answer; false when the answer is a failure that ended here.
    bool report(const VYNPMessage& message, const Decision& decision, bool last, bool* proceed);
    // Starts the replacement toward the first next hop; false when there is none.
    bool redirect(const VYNPMessage& message);
    // Moves the LObject and callback into a new parameter toward ip:port under this exchange's id.
    VYN_Param_Publish* hand_over(const std::string& ip, uint16_t port);
    // Starts a login toward ip:port with the replacement as its successor: the replacement is
    // sent only after a successful login. False when they cannot be built (nothing moved).
    bool login_then_publish(const std::string& ip, uint16_t port);
    // After the time-out: another super node, or a failure report ("No next hop error").
    int move_to_next_hop();

    bool m_waiting_later = false;
    int32_t m_end_response_index = kNoEndYet;
    std::set<int32_t> m_response_ids;
    bool m_reported = false;
};

// Type code 5. Only the factory makes one.
class Remote_Set_Value : public Remote_Inert {
public:
    std::string get_name() const override { return "Remote_Set_Value"; }
};

}  // namespace VYNFramework
