// The manager (`fdmanager`): the one process-wide object behind pellam's exports. It keeps the
// table of application sockets and their per-server clients, the default and media servers, the
// local host address, the default-server client, and the bounded queue of received STUN
// datagrams; it runs the keep-alive thread (every client's OnTimer each 50 ms) and the packet
// thread (queued datagrams to their clients).
//
// Threads: any application thread may call any operation after Initialize. The lock guards the
// table, the default-server client and the queue only; everything else works on a snapshot (a
// copy of the table sharing the clients), so a removed client lives until its last snapshot goes.
// Lock order: the manager lock before any engine lock; the service threads never call a client
// while holding it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "nat/common/CommonLib.h"
#include "nat/p2p/stun/ice_listener.h"
#include "nat/p2p/stun/msg_buffer.h"
#include "nat/p2p/stun/pellam_os.h"
#include "nat/p2p/stun/pellam_records.h"
#include "nat/p2p/stun/stimanager.h"
#include "nat/p2p/stun/stun_candidates.h"

class fdmanager {
public:
    static constexpr std::size_t kQueueLimit = 1024;
    static constexpr unsigned kKeepAlivePassMsec = 50;
    static constexpr int kPacketWaitMsec = 1000;

    fdmanager() = default;
    ~fdmanager();
    fdmanager(const fdmanager&) = delete;
    fdmanager& operator=(const fdmanager&) = delete;

    // Starts the library (a second call while running only returns 0).
    int Initialize(int level);
    // Stops both threads and forgets every client, datagram and server.
    void DeInitialize();
    bool Running() const { return m_running.load(); }

    // -1 when unchanged, else 0 (the default-server client is replaced).
    int SetDefaultStunAddr(const char* ip, uint16_t port, uint16_t ignored);
    int SetDefaultMediaStun(const char* ip, uint16_t port, uint16_t ignored);
    // The number of servers newly kept for fd.
    int AddMultiKeepAlivePort(int fd, const StunServerAddr* servers, int count);
    int DelKeepAlivePort(int fd);
    int DelMultiKeepAlivePort(int fd, const StunServerAddr* server);
    // 0 to 4 (4 also while not running); 1, 2 and 4 queue the datagram for the packet thread.
    int ParseStunPacket(int fd, char* data, int* length, const sockaddr_in* from, int* from_length,
                        int reserved);

    // ICE listener slots 0 to 2: 1, or -1 when the port cannot be bound or the index is wrong.
    int ListenForICE(int port, int index, int controlling);
    int StopListenForICE(int index);
    // Refused (logged, no callback) on an empty slot, a wrong index or missing records.
    void RunICEConnectivityTest(const StunCandidate* const candidates[6], int index,
                                int timeout_ms);

    pellam::ClientSnapshot Snapshot();
    std::shared_ptr<stimanager> DefaultClient();
    pellam::ServerRef DefaultServer();
    pellam::ServerRef MediaServer();
    std::size_t QueuedCount();

private:
    static unsigned KeepAliveThreadFun(void* self);
    static unsigned ParseStunPacketThreadFun(void* self);
    void KeepAliveLoop();
    void PacketLoop();

    commonLib::Mutex m_lock;
    commonLib::SingleEvent m_event{false, false};
    std::multimap<uint32_t, std::shared_ptr<stimanager>> m_table;
    std::shared_ptr<stimanager> m_default_client;
    pellam::ServerRef m_default_server;
    pellam::ServerRef m_media_server;
    std::deque<std::shared_ptr<msg_buffer>> m_queue;
    std::shared_ptr<IceListener> m_slots[IceListener::kSlots];
    std::atomic<bool> m_running{false};
    bool m_log_ready = false;
    pellam_thread* m_keep_alive_thread = nullptr;
    pellam_thread* m_packet_thread = nullptr;
};

// The process-wide manager, made on first use and never freed.
fdmanager& pellam_manager();
