// The overlay library's process-wide objects and shared constant texts.
//
// Two objects are static: the transport (here) and the client node (with the client). They are
// built at library load, where nothing opens a socket or starts a thread, and destroyed at
// unload in reverse order; the framework stop must have run by then. Every other long-lived
// object is a singleton of its own class, made on first use by its `instance` under its creation
// mutex and freed by its `release`, which the framework stop calls.
#pragma once

namespace VYNFramework {

class Transport;

// The transport: sockets by transport type and the receive thread.
extern Transport g_transport;

// The fixed words of the login digest, the same wherever the system computes it.
extern const char* const kDigestMethod;  // 8 capital letters
extern const char* const kDigestRealm;   // 11 letters
extern const char* const kDigestNonce;   // 10 decimal digits
// Every key of a message to the super node begins with this.
extern const char* const kSuperNodeKeyPrefix;
// The library's version and revision texts (start banner, getVersionInfo).
extern const char* const kLibraryVersion;
extern const char* const kLibraryRevision;

}  // namespace VYNFramework
