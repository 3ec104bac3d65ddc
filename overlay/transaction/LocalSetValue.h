// Local_Set_Value: publishes the resources of an LObject to the access super node (PublishObject)
// and reports the stored node of each answer to the ISetValueCallBack.
#pragma once

#include <cstdint>
#include <string>

#include "transaction/LocalValueTransaction.h"
#include "transaction/RemoteInert.h"
#include "transaction/TransactionType.h"

namespace VYNFramework {

struct peerinfo;

// Type code 4. Needs PCONNECTED. Answers are counted by response id (repeats ignored); the
// transaction waits for later answers until the one flagged as the end has been counted, and
// then stops retransmitting. A 302 moves the exchange to the next hop under the original id.
// Every failure reaches the callback once with last set and empties the publish table.
class Local_Set_Value : public Local_Value_Transaction<VYN_Param_Publish> {
public:
    std::string get_name() const override { return "Local_Set_Value"; }
    int excute() override;
    int on_response_ack(VYNPMessage* message) override;
    // Tells the super node, then ends like every transaction.
    int handle_terminate(ICancelCallback* callback) override;
    int check_state(LocalNode* node) override;

    // Calls the callback with (key, null, 0, last) and empties the publish table.
    void report_failure() override;

protected:
    int32_t kind_type() const override { return LOCAL_SET_VALUE; }
    bool final_report_due() const override;

private:
    struct Decision {
        bool report = false;
        bool wait = false;
        bool delay_end = false;
        const peerinfo* stored = nullptr;
    };

    void fill_key(char (&key)[kKeySize]) const;
    Decision decide(const VYNPMessage& message, bool last);
    // Calls the callback for one answer; false when the answer is a failure that ended here.
    bool report(const VYNPMessage& message, const Decision& decision, bool last, bool* proceed);
    // Starts the replacement toward the first next hop; false when there is none.
    bool redirect(const VYNPMessage& message);
};

// Type code 5. Only the factory makes one.
class Remote_Set_Value : public Remote_Inert {
public:
    std::string get_name() const override { return "Remote_Set_Value"; }
};

}  // namespace VYNFramework
