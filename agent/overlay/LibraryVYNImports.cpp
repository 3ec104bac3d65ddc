/*
 * Forwards the agent's overlay calls to the client library's global functions, so that the rest of
 * the agent depends on the import interface alone. Each wrapper hands its arguments on in the
 * library's order and returns the library's result, without locking, logging or keeping state.
 * InstallLibraryVYNImports has to run before calls through the seam can reach this binding.
 */
#include "agent/overlay/LibraryVYNImports.h"

#include "api/VYNClient.h"
#include "api/VYNRelay.h"

namespace morvik {

int LibraryVYNImports::initVYNFramework(const char* localIp, uint16_t localPort,
                                        const char* secondIp, uint16_t secondPort,
                                        const VYNFramework::LogConf* logConf) {
    // The leading :: picks the library's global function. Without it the name would resolve to
    // this method, which would call itself without end; the same holds for the wrappers below.
    return ::initVYNFramework(localIp, localPort, secondIp, secondPort, logConf);
}

int LibraryVYNImports::joinVYN(const char* authen, int authenLength, int reserved1,
                               const VYNFramework::PeerAddress* bootstrap, int reserved2,
                               int serviceType, VYNFramework::IDHTApplication* app,
                               const char* userName, VYNFramework::IDHTNode** node) {
    return ::joinVYN(authen, authenLength, reserved1, bootstrap, reserved2, serviceType, app,
                     userName, node);
}

int LibraryVYNImports::tryJoinVYN(const char* userName, int userNameLength, const char* authen,
                                  int authenLength, const VYNFramework::PeerAddress* bootstrap,
                                  int reserved, int serviceType,
                                  VYNFramework::IDHTApplication* app,
                                  VYNFramework::IDHTNode** node, VYNFramework::LogonInfo* logons,
                                  int* logonCount) {
    return ::tryJoinVYN(userName, userNameLength, authen, authenLength, bootstrap, reserved,
                        serviceType, app, node, logons, logonCount);
}

bool LibraryVYNImports::leaveVYN() { return ::leaveVYN(); }

int LibraryVYNImports::setVYNSocketCallback(int transportType, SocketParseCallback parse,
                                            SocketIndicationCallback indication, int* socket) {
    return ::setVYNSocketCallback(transportType, parse, indication, socket);
}

int LibraryVYNImports::initPresence(const char* key, int timeoutMs) {
    return ::initPresence(key, timeoutMs);
}

int LibraryVYNImports::setPresenceHeartbeat(const char* text, int intervalSeconds) {
    return ::setPresenceHeartbeat(text, intervalSeconds);
}

// Many neighbouring arguments are plain ints, so a swapped pair would still compile; check the
// order against the library's declaration when changing it.
bool LibraryVYNImports::InitRelayManager(const char* localUser, const char* area, int buffLen,
                                         int bandWidth, int timeLen, int displayInterval,
                                         int iperfValue, const char* localIp,
                                         int getRelayInterval, int detectInterval, int iperfFirst,
                                         int iperfSecond, int reserved, bool detect,
                                         const VYNFramework::LogConf* logConf) {
    return ::InitRelayManager(localUser, area, buffLen, bandWidth, timeLen, displayInterval,
                              iperfValue, localIp, getRelayInterval, detectInterval, iperfFirst,
                              iperfSecond, reserved, detect, logConf);
}

bool LibraryVYNImports::StartRelayManager() { return ::StartRelayManager(); }

bool LibraryVYNImports::StopRelayManager() { return ::StopRelayManager(); }

// Pointers and counts go through as given, so fitting exceptCount and max to the two arrays is the
// caller's part.
bool LibraryVYNImports::GetRelayServer(const char** except, int exceptCount, iRelayServer* out,
                                       int max, int* outCount) {
    return ::GetRelayServer(except, exceptCount, out, max, outCount);
}

// The only wrapper that converts its result: a true answer becomes 1, a false one 0.
int LibraryVYNImports::SetDetectContinue(bool on) { return ::SetDetectContinue(on) ? 1 : 0; }

void InstallLibraryVYNImports() {
    // The local static is built once, on the first call, even if threads race; a repeated call
    // installs the same object again.
    static LibraryVYNImports* const imports = new LibraryVYNImports();
    InstallVYNImports(imports);
}

}  // namespace morvik
