// The manager operations built on per-server clients: candidate gathering for a kept socket and for
// a fresh RTP port, allocation on request, Send indications and the NAT type. They work on a
// snapshot of the socket table (entries in table order) that the caller took under its lock;
// the snapshot keeps the clients alive. They run on the caller's thread and block it while they
// gather (at most 400 passes of 5 ms on pellam's clock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nat/p2p/stun/pellam_records.h"
#include "nat/p2p/stun/stimanager.h"

namespace pellam {

struct ClientEntry {
    int fd;
    std::shared_ptr<stimanager> client;
};
using ClientSnapshot = std::vector<ClientEntry>;

struct ServerRef {
    std::string ip;
    uint16_t port = 0;
};

constexpr int kGatherPasses = 400;
constexpr unsigned kGatherPassMsec = 5;
constexpr int kMaxRtpServers = 20;

// The client of `fd` for the server (exact ip text and port), first in table order; null if none.
std::shared_ptr<stimanager> find_client(const ClientSnapshot& snapshot, int fd,
                                        const ServerRef& server);

// which 0: the default server, 1: the media server. 1 with the three records filled, else 0.
int GetCandidates(const ClientSnapshot& snapshot, int fd, StunCandidate* host,
                  StunCandidate* srflx, StunCandidate* relay, int which,
                  const ServerRef& default_server, const ServerRef& media_server);
// Up to *count sets from the servers of fd; *count becomes the number filled, also returned.
int GetMultiCandidates(const ClientSnapshot& snapshot, int fd, StunCandidateSet* out, int* count);
// Gathers through a temporary socket on `port` from up to 20 servers; out[k] (k below the
// capacity given in *filled) gets server k's set. 0 for more than 20 servers (*filled
// untouched), -1 when the port cannot be bound, else the closed socket's descriptor value.
int GetRtpMultiCandidates(int ignored, int port, const StunServerAddr* servers, int count,
                          StunCandidateSet* out, int* filled);
// GetRtpMultiCandidates from the media server alone; -1 unless exactly one set was gathered.
int GetRtpCandidates(int ignored, int port, const ServerRef& media_server, StunCandidate* host,
                     StunCandidate* srflx, StunCandidate* relay);
// 0 sent through fd's first client, 1 when fd has none.
int SendAllocateRequest(const ClientSnapshot& snapshot, int fd);
// Encodes a Send indication through fd's client of the default server into out (1500 bytes).
void CreateSendIndication(const ClientSnapshot& snapshot, int fd, const ServerRef& default_server,
                          char* out, const char* payload, int* length);
// NAT type through the default-server client: 2, 3 or 9 (9 without a client).
int GetNatType(stimanager* default_client);

}  // namespace pellam
