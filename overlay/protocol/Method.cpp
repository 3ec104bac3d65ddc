/*
 * Turns a method number into its name by indexing a fixed table, so the order of the rows is the
 * mapping.
 */
#include "protocol/Method.h"

namespace VYNFramework {
namespace {

// 24 rows of 21 characters, NUL-padded.
constexpr char kMethodNames[kMethodCount][21] = {
    "Enroll",        "Authenticate",   "Bootstrap",
    "Join",          "Leave",          "Keep-alive",
    "LookupPeer",    "ExchangeTable",  "Query",
    "PublishObject", "LookupObject",   "RemoveObject",
    "Replicate",     "Transfer",       "Tunnel",
    "Connect",       "GetDiagnostics", "Set",
    "Reset",         "BwTest",         "SendCustomMessage",
    "Cancel",        "CommonRequest",  "TryAuthenticate",
};

}  // namespace

const char* method_name(int32_t method) {
    // The number is signed, so both ends are checked; outside them the result is empty text, not
    // null.
    if (method < 0 || method >= kMethodCount) return "";
    return kMethodNames[method];
}

}  // namespace VYNFramework
