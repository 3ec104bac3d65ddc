/*
 * Defines the library's transport object and fixed texts; the header's extern declarations give
 * these const pointers the external linkage they need.
 */
#include "Globals.h"

#include "transport/Transport.h"

namespace VYNFramework {

Transport g_transport;

const char* const kDigestMethod = "REGISTER";
const char* const kDigestRealm = "LumavoVideo";
const char* const kDigestNonce = "2718281828";
const char* const kSuperNodeKeyPrefix = "sn:";
const char* const kLibraryVersion = "2.1.2.0";
const char* const kLibraryRevision = "1487:6651";

}  // namespace VYNFramework
