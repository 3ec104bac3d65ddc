// Local_Get_Value: looks a key up at the access super node (LookupObject) and hands the values
// of each answer, decompressed and without those an earlier answer delivered, to the
// IGetValueCallBack; a lookup made for a message to a key sends the message to every address
// stored under the key instead.
#pragma once

#include <cstdint>
#include <string>

#include "node/NodeRecords.h"
#include "transaction/LocalValueTransaction.h"
#include "transaction/LookupValueFilter.h"
#include "transaction/TransactionType.h"

namespace VYNFramework {

class VYN_Param_Custom_Message;

// Type code 6. Needs PCONNECTED or PBOOTSTRAPSENT. Answers are counted as for Local_Set_Value;
// the callback sees zero or more calls with status 0 (new values of one answer each), then at
// most one with status 1: after the end answer and every answer before it, on a failure, or at
// the time-out. A lookup does not follow redirects. Only value lookups (LObject kind 4) deliver
// values.
class Local_Get_Value : public Local_Value_Transaction<VYN_Param_Lookup> {
public:
    std::string get_name() const override { return "Local_Get_Value"; }
    int excute() override;
    int on_response_ack(VYNPMessage* message) override;
    // Tells the super node (once), then ends like every transaction.
    int handle_terminate(ICancelCallback* callback) override;
    int check_state(LocalNode* node) override;

    // The final call (status 1, no value, zeroed owner); for a message lookup the failure goes
    // to the message's callback instead, and only while no send was started.
    void report_failure() override;
    // Sends one cancel for this lookup to its super node.
    virtual void cancel_remote();

protected:
    int32_t kind_type() const override { return LOCAL_GET_VALUE; }
    bool final_report_due() const override;
    void hand_over_extras(VYN_Param_Lookup& from, VYN_Param_Lookup& to) override;

private:
    // A 200 answer: its values to the callback, or its addresses to the message sends.
    void on_value_response(const VYNPMessage& message, bool* proceed, bool last);
    // The values of an answer without the end flag; non-zero when it delivered nothing.
    int take_values(const VYNPMessage& message, const NodeName& owner, bool* proceed);
    // The final status-1 call once every answer up to the end has been counted.
    void end_when_complete(const NodeName& owner, bool* proceed, const char* line);
    // Starts a message send to each new address of the answer; the number started.
    int send_to_addresses(const VYNPMessage& message);
    VYN_Param_Custom_Message* follow_up() const;
    LookupValueFilter filter();
    void fill_key(char (&key)[kKeySize]) const;
    void call(const NodeName& owner, const char* value, int length, int status, bool* proceed);

    bool m_remote_cancelled = false;
    ProcessedValues m_processed;
    bool m_end_reported = false;  // the final report was made (status 1, or a message's failure)
};

}  // namespace VYNFramework
