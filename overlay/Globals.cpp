#include "Globals.h"

#include "transport/Transport.h"

namespace VYNFramework {

Transport g_transport;

const char* const kDigestMethod = "REGISTER";
const char* const kDigestRealm = "LumavoVideo";
const char* const kDigestNonce = "2718281828";
const char* const kSuperNodeKeyPrefix = "sn:";

}  // namespace VYNFramework
