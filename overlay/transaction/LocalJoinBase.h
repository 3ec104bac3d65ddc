// Local_Join_Base: what Local_Bootstrap and Local_Join share: the reboot guard, the start
// (build, encode, send) and the retransmission.
#pragma once

#include <cstdint>

#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

class Client;

// Runs on the worker of its channel like every transaction. A failed build clears the
// authenticated flag and posts {0, code} to the join waiter.
class Local_Join_Base : public Transaction_Template<VYN_Param> {
public:
    Local_Join_Base() { set_origin(ORIGIN_LOCAL); }

    int excute() override;
    // The base operation, the reboot guard and a missing message, then on_answer; deletes.
    int on_response_ack(VYNPMessage* message) override;
    // The base's next interval and a new send; once the time-out is used up, expire().
    int handle_timeout() override;
    int check_state(LocalNode* node) override;

protected:
    // Builds the kind's request into `message`.
    virtual int build(VYNPMessage* message, uint32_t id) = 0;
    // Called after encoding, before the first send.
    virtual void before_send() {}
    // The kind's handling of an answer (the transaction is deleted afterwards).
    virtual void on_answer(Client& client, VYNPMessage& message) = 0;
    // An answer event without a message; {0, NULL_POINTER} is posted already.
    virtual void on_missing_answer(Client& client) { (void)client; }
    // The transaction time-out is used up: report, delete, return TIMEOUT.
    virtual int expire() = 0;
    // Posts {id, code} to the client's join-result queue.
    void post(uint32_t id, int code);
    uint32_t own_id() const;
};

}  // namespace VYNFramework
