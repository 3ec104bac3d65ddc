// Transaction: the base of every protocol transaction: it owns its request message and its
// parameter, registers its id, arms the retransmission timer, sends the encoded request in
// copies, does the common part of every response and acknowledgement (timer stop, new login on
// 401, forced logoff on 410), ends itself and its chain on cancellation and deletes itself when
// its work ends.
#pragma once

#include <cstdint>
#include <string>

#include "transaction/ProtocolHandler.h"
#include "transaction/VYNParam.h"

namespace VYNFramework {

class ICancelCallback;
class LocalNode;
class TransactionMgr;
class VYNPMessage;
class VYNWorkerThread;

// Threads: built on the starter's thread, then touched only by the worker of its channel (the
// id text): run, every event handler and the kind's operations run there one at a time. Other
// threads reach it only through the manager's tables and never call it.
//
// Ownership: the creator (or a chain predecessor, through `next`) until dispatched; then the
// worker, which deletes it unrun when its id is already bound; then itself. Every path that ends
// the transaction deletes it: run when a start step fails, handle_terminate, check_recursion on a
// loop, and the kinds after the final response, the time-out or a failure. A kind's excute that
// returns non-zero leaves the deletion to run; one that ends the transaction itself returns 0.
class Transaction : public Protocol_Handler {
public:
    static constexpr int kSendBufferSize = 2048;
    static constexpr int32_t kDefaultInterval = 4000;  // ms, past the end of the schedule
    enum origin_kind : int32_t { ORIGIN_LOCAL = 1, ORIGIN_REMOTE = 2 };

    Transaction();
    // Leaves its chain (deleting an undispatched successor), removes its table entry and worker
    // binding, deletes the parameter and stops its timer.
    ~Transaction() override;

    // VYNMessage_Handler
    std::string get_channel() const override;
    std::string get_name() const override { return "Transaction"; }
    // The start steps; deletes the transaction when one fails.
    int run() override;
    // Binds the channel text to `worker`; false when another transaction holds it.
    bool bind_to_worker(VYNWorkerThread* worker) override;

    // Arms the next retransmission interval (CONTINUE) or reports TIMEOUT once the intervals
    // armed add up to the parameter's time-out. Kinds call it from their own handle_timeout.
    int handle_timeout() override;
    // Creates the request message (node id and numeric id) when there is none.
    int check_message() override;

    virtual int check_Transaction_id();
    // The kind's start: build, encode and send.
    virtual int excute() = 0;
    // Stops the timer; 401 -> NOT_AUTHENTICATED (and a new login toward a connected access
    // super node), 410 with a session the node does not know -> FORCE_LOGOFF; else SUCCESS.
    virtual int on_response_ack(VYNPMessage* message);
    // Stops the timer; SUCCESS.
    virtual int on_ack(VYNPMessage* message);
    // Ends the transaction and its chain and deletes it; the callback hears once per
    // cancellation, from the last member reached.
    virtual int handle_terminate(ICancelCallback* callback);
    // A request with this transaction's id arrived again.
    virtual int check_recursion();
    // Whether the node's state allows the kind (0), else a result code. `node` may be null.
    virtual int check_state(LocalNode* node) = 0;

    virtual void set_activate_code(int32_t code) { m_activate_code = code; }
    virtual int32_t get_activate_code() const { return m_activate_code; }
    virtual void set_next_id(uint32_t id) { m_next_id = id; }
    virtual uint32_t get_next_id() const { return m_next_id; }
    virtual void set_next_dispatched(uint8_t dispatched) { m_next_dispatched = dispatched; }
    virtual uint8_t is_next_dispatched() const { return m_next_dispatched; }
    virtual void set_next(Transaction* next) { m_next = next; }
    virtual Transaction* get_next() const { return m_next; }
    virtual void set_chain_id(uint32_t id) { m_chain_id = id; }
    virtual uint32_t get_chain_id() const { return m_chain_id; }
    virtual void set_in_chain(uint8_t in_chain) { m_in_chain = in_chain; }
    virtual uint8_t is_in_chain() const { return m_in_chain; }
    virtual void set_copies_cap(int32_t cap) { m_copies_cap = cap; }

    // Sends the encoded request: with `flood` the copy count doubles per send up to the cap,
    // else the manager's fixed count. INVALID_PARAM without a parameter.
    virtual int send(bool flood);
    // Starts a login (Authenticate_To_SN) toward this transaction's peer.
    virtual void reauthenticate();
    // Logs the node off after status 410; reports USER_KICKED to the application when `report`.
    virtual int force_logoff(bool report);
    virtual void set_origin(int32_t origin) { m_origin = origin; }
    virtual int32_t get_origin() const { return m_origin; }
    // True when `message` is absent or carries no session, else whether its session is one of
    // the node's own.
    virtual bool check_session(const VYNPMessage* message);
    // Called with every new parameter once it is stored; kinds that adjust their parameter
    // (schedule, time-out) override it.
    virtual void on_param_set(VYN_Param* param) { (void)param; }
    // Takes a parameter of the kind's type (the typed transactions); false otherwise (the
    // caller keeps it).
    virtual bool adopt_param(VYN_Param* param);

    void set_type(int32_t type) { m_type = type; }
    int32_t get_type() const { return m_type; }
    VYN_Param* get_base_param() const { return m_param; }
    // Forward to the parameter when there is one.
    void set_ip(const std::string& ip);
    void set_port(uint16_t port);
    void set_transport(int32_t transport);

protected:
    // Stops the retransmission timer and frees its argument when this side removes it.
    void stop_timer();
    // Encodes `message` (the request when null) into the cleared send buffer and keeps the
    // length; the length, or -1 when it does not encode (send then refuses).
    int encode_request(VYNPMessage* message = nullptr);

    TransactionMgr* const m_mgr;   // the manager this transaction registers with
    VYN_Param* m_param = nullptr;  // owned
    int32_t m_type = -1;
    int32_t m_pass_time = 0;
    int32_t m_retransmit_count = 0;
    int32_t m_interval = 0;
    int32_t m_timer_id = 0;
    int32_t m_activate_code = 200;
    uint32_t m_next_id = 0;
    uint8_t m_next_dispatched = 0;
    Transaction* m_next = nullptr;  // owned until dispatched
    uint32_t m_chain_id = 0;
    uint8_t m_in_chain = 0;
    unsigned char m_send_buffer[kSendBufferSize] = {};
    int32_t m_send_length = 0;
    int32_t m_copies = 1;
    int32_t m_copies_cap;
    uint8_t m_started = 0;
    uint8_t m_registered = 0;
    int32_t m_origin = 0;
    std::string m_session;

private:
    std::string m_bound_channel;       // the text bound to the worker
    std::string m_registered_channel;  // the text of the table entry
};

}  // namespace VYNFramework
