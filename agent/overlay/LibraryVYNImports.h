// The import seam bound to the overlay client library (libVYNClient.so): every import calls the
// library's export of that name. The node a join hands out is the library's own and is used as it
// is. Stateless; any thread may call it.
#pragma once

#include "agent/overlay/VYNImports.h"

namespace morvik {

class LibraryVYNImports : public IVYNImports {
public:
    int initVYNFramework(const char* localIp, uint16_t localPort, const char* secondIp,
                         uint16_t secondPort, const VYNFramework::LogConf* logConf) override;
    int joinVYN(const char* authen, int authenLength, int reserved1,
                const VYNFramework::PeerAddress* bootstrap, int reserved2, int serviceType,
                VYNFramework::IDHTApplication* app, const char* userName,
                VYNFramework::IDHTNode** node) override;
    int tryJoinVYN(const char* userName, int userNameLength, const char* authen, int authenLength,
                   const VYNFramework::PeerAddress* bootstrap, int reserved, int serviceType,
                   VYNFramework::IDHTApplication* app, VYNFramework::IDHTNode** node,
                   VYNFramework::LogonInfo* logons, int* logonCount) override;
    bool leaveVYN() override;
    int setVYNSocketCallback(int transportType, SocketParseCallback parse,
                             SocketIndicationCallback indication, int* socket) override;
    int initPresence(const char* key, int timeoutMs) override;
    int setPresenceHeartbeat(const char* text, int intervalSeconds) override;
    bool InitRelayManager(const char* localUser, const char* area, int buffLen, int bandWidth,
                          int timeLen, int displayInterval, int iperfValue, const char* localIp,
                          int getRelayInterval, int detectInterval, int iperfFirst,
                          int iperfSecond, int reserved, bool detect,
                          const VYNFramework::LogConf* logConf) override;
    bool StartRelayManager() override;
    bool StopRelayManager() override;
    bool GetRelayServer(const char** except, int exceptCount, iRelayServer* out, int max,
                        int* outCount) override;
    // 1 when the library took the switch, else 0.
    int SetDetectContinue(bool on) override;
};

// Installs the library binding as the agent's imports (libMorvik.so does so when it loads).
// The binding is never freed, so a late call from a library thread still reaches it.
void InstallLibraryVYNImports();

}  // namespace morvik
