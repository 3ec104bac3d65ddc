// Local_Bootstrap: asks the bootstrap super node for the list of super nodes to join.
#pragma once

#include "transaction/LocalJoinBase.h"

namespace VYNFramework {

// Type code 0. Started by the join exports, the reboot and the bootstrap-switch command. Its
// channel (and registered id) is "00000000" followed by its numeric id: the key of a Bootstrap
// message, whose originator id is four zero bytes. The answer goes to the client's
// on_bootstrap_response, which joins a candidate; a time-out fails the join with
// BOOTSTRAP_FAIL.
class Local_Bootstrap : public Local_Join_Base {
public:
    std::string get_channel() const override;
    std::string get_name() const override { return "Local_Bootstrap"; }

protected:
    int build(VYNPMessage* message, uint32_t id) override;
    void before_send() override;
    void on_answer(Client& client, VYNPMessage& message) override;
    void on_missing_answer(Client& client) override;
    int expire() override;
};

}  // namespace VYNFramework
