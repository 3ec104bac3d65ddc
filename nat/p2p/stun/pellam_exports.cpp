// The 22 exported functions of libpellam.so over the process-wide manager.
#include "nat/pellam.h"

#include <cstring>

#include "nat/p2p/stun/fdmanager.h"
#include "nat/p2p/stun/pellam_log.h"
#include "nat/p2p/stun/pellam_process.h"
#include "nat/p2p/stun/pellam_thread.h"
#include "nat/p2p/stun/stun_candidates.h"

namespace {

// Zeroes just the first four bytes, which makes ip read as an empty text; the port, the type and
// the rest of ip keep the caller's bytes. A null candidate is skipped.
void clear_head(StunCandidate* c) {
    if (c != nullptr) std::memset(c, 0, 4);
}

}  // namespace

PELLAM_API int Initialize() {
    return pellam_manager().Initialize(0);
}

PELLAM_API void DeInitialize() {
    pellam_manager().DeInitialize();
}

// Both callbacks are replaced together: passing null for one removes the one registered earlier.
PELLAM_API void RegisterStunCallbacks(ICECheckResultCallback ice, KeepAliveFailedCallback keep_alive) {
    pellam::set_callbacks(ice, keep_alive);
}

PELLAM_API int RegisterPELLAM(const char* thread_name) {
    return pellam_register_thread(thread_name);
}

// The result is 0 for every input: a null id clears the stored one, and a longer text than 99
// characters is cut.
PELLAM_API int setUserId(const char* id) {
    pellam::set_user_id(id);
    return 0;
}

PELLAM_API int SetDefaultStunAddr(const char* ip, uint16_t port, uint16_t ignored) {
    // The same check guards both server setters: while the manager is not running they answer -1
    // and leave its servers alone. Otherwise the manager's own result is returned.
    if (!pellam_manager().Running()) return -1;
    return pellam_manager().SetDefaultStunAddr(ip, port, ignored);
}

PELLAM_API int SetDefaultMediaStun(const char* ip, uint16_t port, uint16_t ignored) {
    if (!pellam_manager().Running()) return -1;
    return pellam_manager().SetDefaultMediaStun(ip, port, ignored);
}

// Builds a list of one server and uses the manager's multi-server call, so single and multiple
// registrations share one path. With a null server_ip the default server supplies both address and
// port, and the port argument is ignored.
PELLAM_API int AddKeepAlivePort(int fd, const char* server_ip, int port) {
    StunServerAddr server{};
    server.fd = fd;
    if (server_ip == nullptr) {
        const pellam::ServerRef def = pellam_manager().DefaultServer();
        // No default server is set, so nothing is registered and the answer is 0.
        if (def.ip.empty()) return 0;
        // The record starts zeroed and at most 19 of its 20 bytes are written, so ip stays
        // terminated.
        std::strncpy(server.ip, def.ip.c_str(), sizeof server.ip - 1);
        server.port = def.port;
    } else {
        // A caller's text must leave room for the terminating zero: 19 characters pass, 20 are
        // refused instead of being cut to a different address.
        if (std::strlen(server_ip) >= sizeof server.ip) return 0;
        std::strncpy(server.ip, server_ip, sizeof server.ip - 1);
        server.port = static_cast<uint16_t>(port);
    }
    return pellam_manager().AddMultiKeepAlivePort(fd, &server, 1);
}

PELLAM_API int AddMultiKeepAlivePort(int fd, const StunServerAddr* servers, int count) {
    // pj calls expect a registered thread, and an application thread may arrive here without
    // having called RegisterPELLAM.
    pellam_register_this_thread();
    return pellam_manager().AddMultiKeepAlivePort(fd, servers, count);
}

PELLAM_API int DelKeepAlivePort(int fd) {
    return pellam_manager().DelKeepAlivePort(fd);
}

// Answers 1 whatever the manager did with the request, so the result says nothing about whether
// the server was found.
PELLAM_API int DelMultiKeepAlivePort(int fd, const StunServerAddr* server) {
    pellam_manager().DelMultiKeepAlivePort(fd, server);
    return 1;
}

PELLAM_API int SendAllocateRequest(int fd) {
    return pellam::SendAllocateRequest(pellam_manager().Snapshot(), fd);
}

PELLAM_API int GetCandidates(int fd, StunCandidate* host, StunCandidate* srflx,
                             StunCandidate* relay, int which) {
    // The heads are cleared before the lookup, so a candidate that it does not fill reads as an
    // empty ip and not as a result of an earlier call.
    clear_head(host);
    clear_head(srflx);
    clear_head(relay);
    fdmanager& m = pellam_manager();
    return pellam::GetCandidates(m.Snapshot(), fd, host, srflx, relay, which, m.DefaultServer(),
                                 m.MediaServer());
}

PELLAM_API int GetMultiCandidates(int fd, StunCandidateSet* out, int* count) {
    return pellam::GetMultiCandidates(pellam_manager().Snapshot(), fd, out, count);
}

// Works without the manager: the servers come from the caller, not from the configured defaults.
PELLAM_API int GetRtpMultiCandidates(int ignored, int port, const StunServerAddr* servers,
                                     int count, StunCandidateSet* out, int* filled) {
    return pellam::GetRtpMultiCandidates(ignored, port, servers, count, out, filled);
}

PELLAM_API int GetRtpCandidates(int ignored, int port, StunCandidate* host, StunCandidate* srflx,
                                StunCandidate* relay) {
    clear_head(host);
    clear_head(srflx);
    clear_head(relay);
    // Only the media server is passed on here, while GetCandidates hands over the default server
    // as well.
    return pellam::GetRtpCandidates(ignored, port, pellam_manager().MediaServer(), host, srflx,
                                    relay);
}

PELLAM_API int GetNatType() {
    pellam_register_this_thread();
    // The client is taken under the manager's lock; the detection runs outside it.
    std::shared_ptr<stimanager> client = pellam_manager().DefaultClient();
    // The local shared_ptr keeps the client alive until detection returns, even if the manager
    // drops its own reference meanwhile.
    return pellam::GetNatType(client.get());
}

PELLAM_API void CreateSendIndication(int fd, char* out, const char* payload, int* length) {
    fdmanager& m = pellam_manager();
    const pellam::ServerRef def = m.DefaultServer();
    // Without a default server, out and *length stay exactly as the caller left them.
    if (def.ip.empty()) return;
    pellam::CreateSendIndication(m.Snapshot(), fd, def, out, payload, length);
}

PELLAM_API int ParseStunPacket(int fd, char* data, int* length, const sockaddr_in* from,
                               int* from_length, int ignored) {
    return pellam_manager().ParseStunPacket(fd, data, length, from, from_length, ignored);
}

PELLAM_API int ListenForICE(int port, int index, int controlling) {
    return pellam_manager().ListenForICE(port, index, controlling);
}

PELLAM_API int RunICEConnectivityTest(StunCandidate* local_host, StunCandidate* local_srflx,
                                      StunCandidate* local_relay, StunCandidate* remote_host,
                                      StunCandidate* remote_srflx, StunCandidate* remote_relay,
                                      int index, int timeout_ms) {
    // The position gives each candidate its role: local ones at 0 to 2, remote ones at 3 to 5,
    // each group in the order host, srflx, relay. The array holds the caller's pointers, not
    // copies.
    const StunCandidate* const candidates[6] = {local_host,  local_srflx,  local_relay,
                                                remote_host, remote_srflx, remote_relay};
    pellam_manager().RunICEConnectivityTest(candidates, index, timeout_ms);
    // 0 does not report the outcome of the test; that arrives through the ICE callback.
    return 0;
}

// The listener is chosen by index alone; the first argument is unused.
PELLAM_API int StopListenForICE(int, int index) {
    return pellam_manager().StopListenForICE(index);
}
