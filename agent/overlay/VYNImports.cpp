/*
 * Keeps the one process-wide pointer to the overlay functions in use, with a fallback object that
 * answers while none is installed. VYNImports() picks between them anew on each call, so callers
 * need no null test and see a new binding at their next call. A reference fetched earlier still
 * points at the previous object. Installing nullptr brings the fallback back.
 */
#include "agent/overlay/VYNImports.h"

#include <atomic>

namespace morvik {
namespace {

constexpr int kUnboundResult = 1;  // the overlay's general failure code

// Imports before the overlay library is bound: every call fails, nothing is kept.
class UnboundVYNImports : public IVYNImports {
public:
    int initVYNFramework(const char*, uint16_t, const char*, uint16_t,
                         const VYNFramework::LogConf*) override {
        return kUnboundResult;
    }
    int joinVYN(const char*, int, int, const VYNFramework::PeerAddress*, int, int,
                VYNFramework::IDHTApplication*, const char*, VYNFramework::IDHTNode**) override {
        return kUnboundResult;
    }
    int tryJoinVYN(const char*, int, const char*, int, const VYNFramework::PeerAddress*, int, int,
                   VYNFramework::IDHTApplication*, VYNFramework::IDHTNode**,
                   VYNFramework::LogonInfo*, int*) override {
        return kUnboundResult;
    }
    // Nothing can have been joined through this object, so there is nothing to leave and the call
    // reports success.
    bool leaveVYN() override { return true; }
    int setVYNSocketCallback(int, SocketParseCallback, SocketIndicationCallback, int*) override {
        return kUnboundResult;
    }
    int initPresence(const char*, int) override { return kUnboundResult; }
    int setPresenceHeartbeat(const char*, int) override { return kUnboundResult; }
    bool InitRelayManager(const char*, const char*, int, int, int, int, int, const char*, int, int,
                          int, int, int, bool, const VYNFramework::LogConf*) override {
        return false;
    }
    bool StartRelayManager() override { return false; }
    bool StopRelayManager() override { return false; }
    bool GetRelayServer(const char**, int, iRelayServer*, int, int* outCount) override {
        // A caller that reads the count without looking at the result still finds an empty list.
        if (outCount) *outCount = 0;
        return false;
    }
    int SetDetectContinue(bool) override { return 0; }
};

UnboundVYNImports g_unboundImports;
std::atomic<IVYNImports*> g_vynImports{nullptr};

}  // namespace

IVYNImports& VYNImports() {
    // Loaded once into a local, since a second load could return null if the imports were removed
    // in between. The acquire pairs with the release in InstallVYNImports: a thread that sees the
    // pointer also sees the object behind it as it was set up before.
    IVYNImports* imports = g_vynImports.load(std::memory_order_acquire);
    return imports ? *imports : g_unboundImports;
}

void InstallVYNImports(IVYNImports* imports) {
    g_vynImports.store(imports, std::memory_order_release);
}

}  // namespace morvik
