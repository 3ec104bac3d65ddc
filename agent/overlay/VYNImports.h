// The overlay library's functions that the agent calls, behind one seam. libMorvik.so binds
// them to the overlay library (LibraryVYNImports); tests install an in-process fake. Installed
// imports are not owned and must outlive their use.
#pragma once

#include <cstdint>

#include "log/LogConf.h"
#include "node/IDHTNode.h"
#include "node/LogonInfo.h"
#include "services/iRelayServer.h"
#include "transport/SocketCallbacks.h"

namespace morvik {

// A media relay as the relay manager hands it out (the library's own record).
using iRelayServer = VYNFramework::iRelayServer;

class IVYNImports {
public:
    virtual ~IVYNImports() = default;
    virtual int initVYNFramework(const char* localIp, uint16_t localPort, const char* secondIp,
                                 uint16_t secondPort, const VYNFramework::LogConf* logConf) = 0;
    virtual int joinVYN(const char* authen, int authenLength, int reserved1,
                        const VYNFramework::PeerAddress* bootstrap, int reserved2,
                        int serviceType, VYNFramework::IDHTApplication* app,
                        const char* userName, VYNFramework::IDHTNode** node) = 0;
    virtual int tryJoinVYN(const char* userName, int userNameLength, const char* authen,
                           int authenLength, const VYNFramework::PeerAddress* bootstrap,
                           int reserved, int serviceType, VYNFramework::IDHTApplication* app,
                           VYNFramework::IDHTNode** node, VYNFramework::LogonInfo* logons,
                           int* logonCount) = 0;
    virtual bool leaveVYN() = 0;
    virtual int setVYNSocketCallback(int transportType, SocketParseCallback parse,
                                     SocketIndicationCallback indication, int* socket) = 0;
    virtual int initPresence(const char* key, int timeoutMs) = 0;
    virtual int setPresenceHeartbeat(const char* text, int intervalSeconds) = 0;
    virtual bool InitRelayManager(const char* localUser, const char* area, int buffLen,
                                  int bandWidth, int timeLen, int displayInterval, int iperfValue,
                                  const char* localIp, int getRelayInterval, int detectInterval,
                                  int iperfFirst, int iperfSecond, int reserved, bool detect,
                                  const VYNFramework::LogConf* logConf) = 0;
    virtual bool StartRelayManager() = 0;
    virtual bool StopRelayManager() = 0;
    // Relays not named in `except` (`exceptCount` texts) into `out` (room for `max`).
    virtual bool GetRelayServer(const char** except, int exceptCount, iRelayServer* out, int max,
                                int* outCount) = 0;
    virtual int SetDetectContinue(bool on) = 0;
};

// The imports in use; while none is installed every call fails.
IVYNImports& VYNImports();
void InstallVYNImports(IVYNImports* imports);

}  // namespace morvik
