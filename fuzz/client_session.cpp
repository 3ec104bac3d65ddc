// Fuzzes the receive paths of a per-server client: arbitrary datagrams into a client whose session
// has an Allocate pending and a cached Binding answer (ProcessStunPacket), and the classification
// of the application's datagrams (client_decode_packet). The last input byte chooses whether the
// datagram takes the pending Allocate's magic and transaction id, so answers reach the handlers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "nat/p2p/stun/nat_client.h"
#include "nat/p2p/stun/pellam_clock.h"
#include "nat/p2p/stun/stimanager.h"
#include "pj/init.h"

namespace {

constexpr uint8_t kBindingRequest[] = {0x83, 0x48, 0xb4, 0x49, 1, 2, 3, 4, 5, 6,
                                       7,    8,    9,    10,   11, 12, 0, 1, 0, 0};

// Time moves only between inputs, so finished transactions are released as they would be.
class StepClock final : public pellam::Clock {
public:
    long long now_ms() override { return now; }
    void sleep_ms(unsigned msec) override { now += msec; }
    int wait_ms(unsigned) override { return 0; }
    long long now = 1000000;
};

struct ClockInstall {
    explicit ClockInstall(pellam::Clock* c) { pellam::set_clock(c); }
};

struct Harness {
    StepClock clock;
    ClockInstall install{&clock};
    stimanager client;
    sockaddr_in server{};
    uint8_t pending[20] = {};

    Harness() {
        pj_init();
        errno_init();
        client.SetServer("127.0.0.1", 3478, 0, "127.0.0.1");
        client.StartWithoutSocket(3478, 0);  // packets are kept, never sent
        server.sin_family = AF_INET;
        server.sin_port = htons(3478);
        server.sin_addr.s_addr = htonl(0x7F000001);
        Refill();
    }

    // Moves time on so that finished transactions go, and keeps an Allocate pending and an
    // answer cached.
    void Refill() {
        clock.now += 3000;
        client.PollTimers();
        nat_client* c = client.client();
        if (stun_session_cached_count(c->sess) == 0)
            client.ProcessStunPacket(kBindingRequest, sizeof kBindingRequest, &server,
                                     sizeof server, -1, 0);
        if (stun_session_pending_count(c->sess) > 0) return;
        client_send_allocate(-1, true, c, 30000);
        std::memcpy(pending, c->pkt_buf, sizeof pending);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* h = new Harness;
    if (size == 0) return 0;
    std::vector<uint8_t> datagram(data, data + size - 1);
    if ((data[size - 1] & 1) && datagram.size() >= 16)
        std::memcpy(datagram.data(), h->pending, 16);
    h->client.ProcessStunPacket(datagram.data(), static_cast<int>(datagram.size()), &h->server,
                                sizeof h->server, -1, 0);
    h->Refill();
    std::vector<uint8_t> out(datagram);
    pj_size_t room = out.size();
    client_decode_packet(h->client.client(), datagram.data(), datagram.size(), out.data(), &room);
    return 0;
}
