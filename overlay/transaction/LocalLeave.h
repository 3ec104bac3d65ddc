// Local_Leave: tells the super node that the client leaves; the node is disconnected as soon
// as the request goes out.
#pragma once

#include "transaction/OneShotTransaction.h"

namespace VYNFramework {

// Type code 16, started by Client::leave toward the current candidate peer. Needs PCONNECTED.
// Failures are not reported; the state is PDISCONNECTED whatever happens.
class Local_Leave : public One_Shot_Transaction<VYN_Param> {
public:
    Local_Leave() { set_origin(ORIGIN_LOCAL); }

    std::string get_name() const override { return "Local_Leave"; }
    int excute() override;
    int check_state(LocalNode* node) override;
};

}  // namespace VYNFramework
