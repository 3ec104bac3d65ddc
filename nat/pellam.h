// The interface of libpellam.so: 22 plain C functions, the records and the two callbacks. Call
// RegisterStunCallbacks and setUserId first, then Initialize, SetDefaultStunAddr and
// SetDefaultMediaStun, then keep sockets with AddKeepAlivePort and hand every datagram they
// receive to ParseStunPacket; DelKeepAlivePort before closing a socket, DeInitialize last.
#pragma once

#include <netinet/in.h>

#include "nat/p2p/stun/pellam_records.h"

// C linkage keeps the plain function names in the symbol table, and default visibility exports
// them even if the library is built with hidden symbols.
#define PELLAM_API extern "C" __attribute__((visibility("default")))

PELLAM_API int AddKeepAlivePort(int fd, const char* server_ip, int port);
PELLAM_API int AddMultiKeepAlivePort(int fd, const StunServerAddr* servers, int count);
// length goes in as the size of the payload, and out needs room for 1500 bytes.
PELLAM_API void CreateSendIndication(int fd, char* out, const char* payload, int* length);
PELLAM_API void DeInitialize();
// Comes before close because the system may reuse the descriptor number, and a client still kept
// would then send on an unrelated socket.
PELLAM_API int DelKeepAlivePort(int fd);
PELLAM_API int DelMultiKeepAlivePort(int fd, const StunServerAddr* server);
PELLAM_API int GetCandidates(int fd, StunCandidate* host, StunCandidate* srflx,
                             StunCandidate* relay, int which);
// count carries the capacity of out on entry and the number of sets filled on return.
PELLAM_API int GetMultiCandidates(int fd, StunCandidateSet* out, int* count);
PELLAM_API int GetNatType();
PELLAM_API int GetRtpCandidates(int ignored, int port, StunCandidate* host, StunCandidate* srflx,
                                StunCandidate* relay);
// filled works like count above, but set k belongs to server k, so sets may have gaps between
// them.
PELLAM_API int GetRtpMultiCandidates(int ignored, int port, const StunServerAddr* servers,
                                     int count, StunCandidateSet* out, int* filled);
PELLAM_API int Initialize();
PELLAM_API int ListenForICE(int port, int index, int controlling);
PELLAM_API int ParseStunPacket(int fd, char* data, int* length, const sockaddr_in* from,
                               int* from_length, int ignored);
// A client copies both callbacks into its record when it starts; ones registered later reach only
// clients started after that.
PELLAM_API void RegisterStunCallbacks(ICECheckResultCallback ice, KeepAliveFailedCallback keep_alive);
PELLAM_API int RegisterPELLAM(const char* thread_name);
PELLAM_API int RunICEConnectivityTest(StunCandidate* local_host, StunCandidate* local_srflx,
                                      StunCandidate* local_relay, StunCandidate* remote_host,
                                      StunCandidate* remote_srflx, StunCandidate* remote_relay,
                                      int index, int timeout_ms);
PELLAM_API int SendAllocateRequest(int fd);
PELLAM_API int SetDefaultMediaStun(const char* ip, uint16_t port, uint16_t ignored);
PELLAM_API int SetDefaultStunAddr(const char* ip, uint16_t port, uint16_t ignored);
PELLAM_API int StopListenForICE(int ignored, int index);
// Copied into each client at its start too, hence the call before any socket is kept.
PELLAM_API int setUserId(const char* id);
