// Remote_Get_Value: the receiving side of a lookup, which a client never serves.
#pragma once

#include "transaction/RemoteInert.h"

namespace VYNFramework {

// Type code 7. Only the factory makes one: the router refuses LookupObject requests.
class Remote_Get_Value : public Remote_Inert {
public:
    std::string get_name() const override { return "Remote_Get_Value"; }
};

}  // namespace VYNFramework
