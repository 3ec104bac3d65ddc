// The receiving kinds that a client never serves: the factory makes them, but the router
// refuses Bootstrap, Join and ExchangeTable requests before any is created.
#pragma once

#include "transaction/Transaction.h"

namespace VYNFramework {

// Every operation returns 0 and does nothing.
class Remote_Inert : public Transaction {
public:
    Remote_Inert() { set_origin(ORIGIN_REMOTE); }
    int handle_timeout() override { return 0; }
    int excute() override { return 0; }
    int on_response_ack(VYNPMessage*) override { return 0; }
    int on_ack(VYNPMessage*) override { return 0; }
    int check_state(LocalNode*) override { return 0; }
};

// Type code 1.
class Remote_Bootstrap : public Remote_Inert {
public:
    std::string get_name() const override { return "Remote_Bootstrap"; }
};

// Type code 3.
class Remote_Join : public Remote_Inert {
public:
    std::string get_name() const override { return "Remote_Join"; }
};

// Type code 9.
class Remote_Exchange_Table : public Remote_Inert {
public:
    std::string get_name() const override { return "Remote_Exchange_Table"; }
};

}  // namespace VYNFramework
