/*
 * Gathers host, mapped and relayed addresses by sending Allocate requests through stimanager
 * clients, then looking at those clients in short passes until the addresses are known or the
 * passes run out. GetCandidates and GetMultiCandidates only wait on a kept socket: its answers
 * have to reach the clients through ProcessStunPacket on another thread meanwhile.
 * GetRtpMultiCandidates instead opens a socket, reads the answers itself, and destroys its clients
 * and closes the socket before it returns. The remaining operations pick one client and hand it a
 * single call.
 */
#include "nat/p2p/stun/stun_candidates.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "nat/p2p/stun/nat_client.h"
#include "nat/p2p/stun/pellam_clock.h"
#include "nat/p2p/stun/pellam_log.h"
#include "nat/p2p/stun/pellam_os.h"
#include "nat/p2p/stun/pellam_process.h"
#include "nat/p2p/stun/pellam_thread.h"
#include "nat/p2p/stun/pellam_timecheck.h"

namespace pellam {

namespace {

// Must stay equal to the text stimanager's address getters return for an all-zero address.
constexpr const char* kUnlearnt = "0.0.0.0";
constexpr unsigned kRtpReadSize = 1024;
constexpr unsigned kCloseWaitMsec = 50;

// Clearing the record first leaves no bytes of an earlier candidate behind the new text. Text too
// long for its field is cut and still terminated.
void fill_candidate(StunCandidate* c, const std::string& ip, uint16_t port, const char* type) {
    std::memset(c, 0, sizeof *c);
    std::snprintf(c->ip, sizeof c->ip, "%s", ip.c_str());
    c->port = port;
    std::snprintf(c->type, sizeof c->type, "%s", type);
}

// Asks the socket itself, so a socket opened on port 0 yields the port the system picked. 0 means
// the query failed.
uint16_t local_port_of(int fd) {
    sockaddr_in a{};
    return pellam_socket_local_address(fd, &a) == 0 ? ntohs(a.sin_port) : 0;
}

// The three candidates of a client that learnt both addresses; false while one is unknown.
bool learnt_candidates(stimanager& client, uint16_t host_port, StunCandidate* host,
                       StunCandidate* srflx, StunCandidate* relay) {
    // Both texts are checked before anything is written, so on false the three records keep what
    // they held. The host candidate is not learnt from the server: it joins the configured local
    // address with the socket's port.
    const std::string relay_ip = client.GetRelayAddr();
    const std::string mapped_ip = client.GetSrflexAddr();
    if (relay_ip == kUnlearnt || mapped_ip == kUnlearnt) return false;
    fill_candidate(host, client.GetLocalHostAddr(), host_port, "host");
    fill_candidate(relay, relay_ip, client.GetRelayPort(), "relay");
    fill_candidate(srflx, mapped_ip, client.GetSrflexPort(), "srflex");
    return true;
}

// Serves as the key of a server in GetMultiCandidates; two clients of the same ip text and port
// share it and are reported once.
std::string server_text(const stimanager& client) {
    return client.GetServerIp() + ":" + std::to_string(client.GetServerPort());
}

// The index of the listed server that sent `from`, or -1.
int listed_server(const StunServerAddr* servers, int count, const sockaddr_in& from) {
    // Addresses are compared as text, so a listed server must be written in the form inet_ntop
    // produces. The comparison is bounded because the ip field may be full without a terminating
    // zero. If a server is listed twice, the lower index wins.
    char ip[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    for (int k = 0; k < count; ++k)
        if (std::strncmp(servers[k].ip, ip, sizeof servers[k].ip) == 0 &&
            servers[k].port == ntohs(from.sin_port))
            return k;
    return -1;
}

// Closes once and only logs a failure; the pause comes before the result is looked at.
void close_rtp_socket(int sock, int port) {
    int ret = pellam_socket_close(sock);
    clock().sleep_ms(kCloseWaitMsec);
    // Linux frees the descriptor even when close fails: closing it again could hit a new socket.
    if (ret != 0) {
        pellam_log_error("close socket port %d ret %d", port, ret);
        pellam_log_warn("close sock %d port %d use  %d times", sock, port, 1);
    }
}

}  // namespace

std::shared_ptr<stimanager> find_client(const ClientSnapshot& snapshot, int fd,
                                        const ServerRef& server) {
    for (const ClientEntry& e : snapshot)
        if (e.fd == fd && e.client->GetServerIp() == server.ip &&
            e.client->GetServerPort() == server.port)
            return e.client;
    return nullptr;
}

int GetCandidates(const ClientSnapshot& snapshot, int fd, StunCandidate* host,
                  StunCandidate* srflx, StunCandidate* relay, int which,
                  const ServerRef& default_server, const ServerRef& media_server) {
    pellam_register_this_thread();
    pellam_timecheck timecheck("GetCandidates");
    // Refused arguments return before any packet is sent and leave the records untouched.
    if (which != 0 && which != 1) return 0;
    if (host == nullptr || srflx == nullptr || relay == nullptr) return 0;
    std::shared_ptr<stimanager> client =
        find_client(snapshot, fd, which == 0 ? default_server : media_server);
    if (!client) {
        pellam_log_error(
            "fd = [%d] get the candidates  failed ,not find the fd in the fdmanager,do you "
            "delkeepaliveport ?",
            fd);
        return 0;
    }
    client->SendAllocate(fd, true);
    const uint16_t host_port = local_port_of(fd);
    // Each pass runs the client's timers, sleeps 5 ms and then looks, so 400 passes make 2000 ms,
    // the same as the budget SendAllocate gives its request. Addresses already known from an
    // earlier answer end the wait in the first pass, after 5 ms.
    for (int pass = 1; pass <= kGatherPasses; ++pass) {
        client->PollTimers();
        clock().sleep_ms(kGatherPassMsec);
        if (learnt_candidates(*client, host_port, host, srflx, relay)) {
            pellam_log_detail(
                "fd = [%d] getcandidates  from %s:%d : local %s:%d svrflx %s:%d relay %s:%d loop %d",
                fd, client->GetServerIp().c_str(), client->GetServerPort(), host->ip, host->port,
                srflx->ip, srflx->port, relay->ip, relay->port, pass);
            return 1;
        }
    }
    pellam_log_detail("fd = [%d] getcandidates  from %s:%d failed ,time out!", fd,
                      client->GetServerIp().c_str(), client->GetServerPort());
    return 0;
}

int GetMultiCandidates(const ClientSnapshot& snapshot, int fd, StunCandidateSet* out, int* count) {
    pellam_register_this_thread();
    pellam_timecheck timecheck("GetCandidates");
    if (out == nullptr || count == nullptr || *count <= 0) return 0;
    // *count is capacity on entry and result on exit, so the capacity is saved before it is
    // overwritten.
    const int wanted = *count;
    std::memset(out, 0, sizeof *out * static_cast<size_t>(wanted));
    std::vector<std::shared_ptr<stimanager>> clients;
    for (const ClientEntry& e : snapshot)
        if (e.fd == fd) clients.push_back(e.client);
    // The requests all go out before the waiting starts, so the servers share one waiting time
    // instead of adding theirs up.
    for (auto& c : clients) c->SendAllocate(fd, true);

    const uint16_t host_port = local_port_of(fd);
    std::set<std::string> reported;
    int filled = 0;
    // Ends early only when the wanted number is filled: asking for 3 sets with 2 clients takes the
    // full 2000 ms.
    for (int pass = 0; pass < kGatherPasses && filled < wanted; ++pass) {
        clock().sleep_ms(kGatherPassMsec);
        for (auto& c : clients) {
            if (filled >= wanted) break;
            const std::string key = server_text(*c);
            if (reported.count(key) != 0) continue;
            c->PollTimers();
            // The slot counts as used only at ++filled. A client that has not learnt its addresses
            // writes nothing, so the next client tries the same slot. Sets therefore lie without
            // gaps, in the order the servers became ready.
            StunCandidateSet& set = out[filled];
            if (!learnt_candidates(*c, host_port, &set.host, &set.srflx, &set.relay)) continue;
            reported.insert(key);
            set.fd = fd;
            pellam_log_detail(
                "fd = [%d] get the candidates  from %s:%d : local %s:%d svrflx %s:%d relay %s:%d",
                fd, c->GetServerIp().c_str(), c->GetServerPort(), set.host.ip, set.host.port,
                set.srflx.ip, set.srflx.port, set.relay.ip, set.relay.port);
            ++filled;
        }
    }
    *count = filled;
    if (filled == 0) pellam_log_detail("fd = [%d] get the candidates failed", fd);
    return filled;
}

int GetRtpMultiCandidates(int, int port, const StunServerAddr* servers, int count,
                          StunCandidateSet* out, int* filled) {
    pellam_register_this_thread();
    pellam_timecheck timecheck("GetRtpCandidates");
    if (filled == nullptr || (count > 0 && servers == nullptr)) return 0;
    // A null out or a *filled of 0 or less gives capacity 0. The requests are then still sent, but
    // the reading loop does not run and *filled ends as 0.
    const int capacity = out != nullptr && *filled > 0 ? *filled : 0;
    // Runs before the limit check, so a call with too many servers still clears out while *filled
    // keeps its value.
    if (capacity > 0) std::memset(out, 0, sizeof *out * static_cast<size_t>(capacity));
    if (count > kMaxRtpServers) {
        pellam_log_detail("GetRtpCandidates failed ,the candidate to get is so larger max is %d",
                          kMaxRtpServers);
        return 0;
    }
    // A negative count acts as an empty list: the port is opened and closed again, and nothing is
    // gathered.
    if (count < 0) count = 0;
    for (int k = 0; k < count; ++k)
        pellam_log_detail("GetRtpCandidates input stun server %s:%d", servers[k].ip,
                          servers[k].port);
    const int sock = pellam_socket_open(static_cast<unsigned short>(port));
    if (sock < 0) {
        *filled = 0;
        pellam_log_error("GetRtpCandidates failed ,transport create failed ,port %d", port);
        return -1;
    }
    const uint16_t host_port = local_port_of(sock);
    std::vector<std::shared_ptr<stimanager>> clients;
    for (int k = 0; k < count; ++k) {
        auto c = std::make_shared<stimanager>();
        // One byte longer than the field and zeroed, so an ip that fills its field without a
        // terminator still becomes a terminated string.
        char ip[sizeof servers[k].ip + 1] = {};
        std::memcpy(ip, servers[k].ip, sizeof servers[k].ip);
        // SetServer also sets the process-wide local host address, so the current value is handed
        // back to keep it unchanged.
        if (c->SetServer(ip, servers[k].port, 0, local_host_address().c_str()))
            c->Start(sock, nullptr, servers[k].port, 0);
        // Pushed even when SetServer refused the address, because clients[k] must stay the client
        // of servers[k]. A client that was not started sends nothing in the loop below.
        clients.push_back(std::move(c));
    }
    for (auto& c : clients) c->SendAllocate(sock, true);

    // Sources whose set is complete; further datagrams from them are dropped.
    std::set<std::pair<uint32_t, uint16_t>> gathered;
    int got = 0;
    for (int pass = 1; pass <= kGatherPasses && got < count && got < capacity; ++pass) {
        for (auto& c : clients) c->PollTimers();
        uint8_t buf[kRtpReadSize];
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        const ssize_t n = ::recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from),
                                     &from_len);
        // A failed read costs one pass and the 5 ms sleep, and does not end the gathering.
        if (n < 0) {
            pellam_log_error("GetRtpCandidates fd = [%d] recvfrom failed [%d]", sock,
                             pellam_last_socket_error());
        } else {
            char ip[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
            pellam_log_detail("GetRtpCandidates Package come back from %s:%d", ip,
                              ntohs(from.sin_port));
            const auto source = std::make_pair(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
            const int k = listed_server(servers, count, from);
            // A datagram from a finished or unlisted source uses up a pass but skips the sleep, so
            // the next read follows at once.
            if (gathered.count(source) != 0 || k < 0) continue;
            if (client_is_stun(buf, static_cast<pj_size_t>(n))) {
                const int result = clients[k]->ProcessStunPacket(buf, static_cast<int>(n), &from,
                                                                 sizeof from, sock, 0);
                pellam_log_detail("GetRtpCandidates fd = [%d] recv [%d] [%s:%d] stun message type=[%d]",
                                  sock, static_cast<int>(n), ip, ntohs(from.sin_port), result);
                // The slot follows the server's place in the list, not the order of the answers,
                // so out may have cleared gaps: if only server 1 of 2 answers, out[0] stays zero
                // and *filled is 1. A server at or above the capacity is processed but gets no
                // slot.
                StunCandidateSet* set = k < capacity ? &out[k] : nullptr;
                // Only a successful Allocate answer that leaves both addresses known completes a
                // source. After an error or a binding answer the source stays open, and a later
                // datagram from it can still fill the slot.
                if (result == stimanager::kAllocateOk && set != nullptr &&
                    learnt_candidates(*clients[k], host_port, &set->host, &set->srflx,
                                      &set->relay)) {
                    pellam_log_detail(
                        "GetRtpCandidates fd = [%d] port : %d get the candidates  from %s:%d : "
                        "local %s:%d svrflx %s:%d relay %s:%d",
                        sock, port, ip, ntohs(from.sin_port), set->host.ip, set->host.port,
                        set->srflx.ip, set->srflx.port, set->relay.ip, set->relay.port);
                    ++got;
                    gathered.insert(source);
                }
            } else {
                pellam_log_error("GetRtpCandidates fd = [%d] recv [%d] [%s:%d] but it's not stun msg",
                                 sock, static_cast<int>(n), ip, ntohs(from.sin_port));
            }
        }
        if (pass == kGatherPasses) pellam_log_error("GetRtpCandidates fd %d ,get candidate failed", sock);
        clock().sleep_ms(kGatherPassMsec);
    }
    // The clients hold the socket's number, so they are destroyed before it is closed; afterwards
    // the system may give that number to another socket.
    clients.clear();
    close_rtp_socket(sock, port);
    *filled = got;
    return sock;
}

int GetRtpCandidates(int ignored, int port, const ServerRef& media_server, StunCandidate* host,
                     StunCandidate* srflx, StunCandidate* relay) {
    StunServerAddr server{};
    std::snprintf(server.ip, sizeof server.ip, "%s", media_server.ip.c_str());
    server.port = media_server.port;
    // Zeroed here and copied out even on failure, so the caller's records come back empty instead
    // of keeping old candidates. Each output pointer may be null.
    StunCandidateSet set{};
    int filled = 1;
    const int result = GetRtpMultiCandidates(ignored, port, &server, 1, &set, &filled);
    if (host != nullptr) *host = set.host;
    if (srflx != nullptr) *srflx = set.srflx;
    if (relay != nullptr) *relay = set.relay;
    return filled == 1 ? result : -1;
}

int SendAllocateRequest(const ClientSnapshot& snapshot, int fd) {
    pellam_register_this_thread();
    for (const ClientEntry& e : snapshot) {
        // Entries of other sockets are passed over. The 0 below tells that a client was found, not
        // that a packet left, since SendAllocate returns 1 in both cases.
        if (e.fd != fd) continue;
        e.client->SendAllocate(fd, true);
        return 0;
    }
    pellam_timecheck timecheck("SendAllocateRequest");
    return 1;
}

void CreateSendIndication(const ClientSnapshot& snapshot, int fd, const ServerRef& default_server,
                          char* out, const char* payload, int* length) {
    pellam_timecheck timecheck("CreateSendIndication");
    std::shared_ptr<stimanager> client = find_client(snapshot, fd, default_server);
    if (!client) {
        pellam_log_error(
            "can not find the default stun server in the fdmanager, the dedault sturn server is "
            ":%s:%d",
            default_server.ip.c_str(), default_server.port);
        return;
    }
    // The status is dropped here. Without a client, the return above leaves out and *length
    // untouched.
    client->BuildSendIndication(out, payload, length);
}

int GetNatType(stimanager* default_client) {
    pellam_timecheck timecheck("GetNatType");
    // Without a client the process-wide last NAT type is not updated, because only DetectNatType
    // writes it.
    if (default_client == nullptr) return 9;
    return default_client->DetectNatType();
}

}  // namespace pellam
