// Local_Cancel_Transaction: tells a super node that a value transaction was cancelled.
#pragma once

#include "transaction/OneShotTransaction.h"

namespace VYNFramework {

// Type code 14, started by the terminate operation of the value transactions with the
// cancelled transaction's id and target. Needs PCONNECTED; reports to nobody.
class Local_Cancel_Transaction : public One_Shot_Transaction<VYN_Param_Cancel> {
public:
    Local_Cancel_Transaction() { set_origin(ORIGIN_LOCAL); }

    std::string get_name() const override { return "Local_Cancel_Transaction"; }
    int excute() override;
    int check_state(LocalNode* node) override;
};

}  // namespace VYNFramework
