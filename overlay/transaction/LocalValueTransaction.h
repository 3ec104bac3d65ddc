// Local_Value_Transaction: what the publish and the lookup of a value have in common: answers
// counted by response id up to the one flagged as the end, a new login on 401 and a logoff on
// 410, the move to another super node after a time-out, the cancel sent to the super node, and
// the hand-over of the exchange to a replacement under the id the application was given.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "transaction/TransactionTemplate.h"

namespace VYNFramework {

struct LObject;
class VYNProtocolImp;

// P is the kind's parameter (VYN_Param_Publish or VYN_Param_Lookup): it owns the LObject and
// names the application's callback. Threads and ownership as for every transaction: one worker;
// the LObject, the callback and a follow-up parameter pass to a replacement before it is
// dispatched, and this transaction no longer touches them.
template <class P>
class Local_Value_Transaction : public Transaction_Template<P> {
public:
    static constexpr int32_t kNoEndYet = 1024;
    static constexpr size_t kKeySize = 32;

    Local_Value_Transaction() { this->set_origin(Transaction::ORIGIN_LOCAL); }

    int on_ack(VYNPMessage*) override { return 0; }
    // Resends until the time-out unless waiting for later answers; then moves to another super
    // node (not while waiting), makes the final report when one is still due, and ends.
    int handle_timeout() override;
    // A request bearing this id came back: a target that is a local address is a loop, which
    // ends the transaction with a failure report.
    int check_recursion() override;
    // A new login toward the same super node, with a replacement as its successor (after 401).
    void reauthenticate() override;

    // The kind's failure report to the application (at most once where it matters).
    virtual void report_failure() = 0;

protected:
    // The type code of the kind, for its replacements.
    virtual int32_t kind_type() const = 0;
    // Whether the application still waits for a final report when the transaction ends.
    virtual bool final_report_due() const = 0;
    // Moves what a kind carries beyond the LObject and the callback (the follow-up parameter).
    virtual void hand_over_extras(P& from, P& to) {
        (void)from;
        (void)to;
    }

    using Builder = int (VYNProtocolImp::*)(const LObject*, VYNPMessage*, uint32_t);
    // The kind's excute: with the activate code 200 builds the request from the LObject with
    // `build`, encodes and sends it; a failure is reported to the application, but a missing
    // LObject only logs `no_object_line` (when given) and gives NULL_POINTER.
    int send_request(Builder build, const char* no_object_line);

    static const char* yes_no(bool value) { return value ? "yes" : "no"; }

    // The id the application was given: the original id when this one replaced another.
    uint32_t reported_id() const;
    // The first steps of every answer: no answer, 401 and 410 end the transaction (deleted);
    // true with *result then, false for any other answer.
    bool ended_by_status(VYNPMessage* message, int* result);
    // Counts the response id; false (logged) for a repeat. `no_id_line` is logged for an answer
    // without one, which is not counted.
    bool count_response(const VYNPMessage& message, const char* no_id_line);
    int32_t response_count() const { return static_cast<int32_t>(m_response_ids.size()); }
    // With the end flag: the end index becomes the answer's id, or 0 without one.
    void take_end_flag(const VYNPMessage& message, bool last);
    // The sender joins a short candidate list; the value store hears of the answer.
    void note_answer(const VYNPMessage& message);
    // Tells the super node that this transaction was cancelled (Local_Cancel_Transaction).
    void send_cancel();
    // Stops the retransmissions and deletes the transaction.
    void stop_now();
    // A new parameter toward ip:port that takes the LObject, the callback and the extras.
    P* hand_over(const std::string& ip, uint16_t port);

    bool m_waiting_later = false;
    int32_t m_end_response_index = kNoEndYet;
    std::set<int32_t> m_response_ids;
    bool m_reported = false;

private:
    // Starts a login toward ip:port with the replacement as its successor: the replacement runs
    // only after a successful login. With `chained` the three are linked into one chain, so that
    // a cancel of the original id reaches the replacement. False when nothing could be built
    // (nothing moved).
    bool login_then_replace(const std::string& ip, uint16_t port, bool chained);
    // Links this transaction, the login and the replacement into this transaction's chain (made
    // here unless this one is already a member); false when the chain could not be made.
    bool link_chain(Transaction& login, uint32_t login_id, Transaction& replacement,
                    uint32_t replacement_id);
    // After the time-out: another super node, or a failure report ("No next hop error").
    void move_to_next_hop();
};

extern template class Local_Value_Transaction<VYN_Param_Publish>;
extern template class Local_Value_Transaction<VYN_Param_Lookup>;

}  // namespace VYNFramework
