// The bases of the five event handlers that carry events to the worker owning a transaction.
#pragma once

#include <string>

#include "transaction/ProtocolHandler.h"

namespace VYNFramework {

class Transaction;

// An event named by the id text of its transaction: the retransmit and expiry indications and
// the terminate command. handle_timeout and check_message return 0.
class Id_Event_Handler : public Protocol_Handler {
public:
    explicit Id_Event_Handler(std::string id = {}) : m_id(std::move(id)) {}

    std::string get_channel() const override { return m_id; }
    int handle_timeout() override { return 0; }
    int check_message() override { return 0; }

protected:
    std::string m_id;
};

// A received response or acknowledgement for the transaction named by the message's key. Runs
// once: with a message, finds the transaction and delivers the message to it (the message stays
// the handler's); then deletes itself.
class Message_Event_Handler : public Protocol_Handler {
public:
    // The message's key; empty without a message.
    std::string get_channel() const override;
    int handle_timeout() override { return 0; }
    // NULL_POINTER without a message.
    int check_message() override;
    int run() override;

protected:
    virtual int deliver(Transaction* transaction, VYNPMessage* message) = 0;
};

// Gives a response to the transaction's on_response_ack. Posted by the router.
class Response_Ack_Handler : public Message_Event_Handler {
public:
    std::string get_name() const override { return "Response_Ack_Handler"; }

protected:
    int deliver(Transaction* transaction, VYNPMessage* message) override;
};

// Gives an acknowledgement to the transaction's on_ack. Posted by the router.
class Ack_Handler : public Message_Event_Handler {
public:
    std::string get_name() const override { return "Ack_Handler"; }

protected:
    int deliver(Transaction* transaction, VYNPMessage* message) override;
};

}  // namespace VYNFramework
