// Overlay runtime throughput: datagrams from a loopback sender through the transport's receive
// path into a counting router, and handlers through the worker pool's dispatch to their run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "log/Log.h"
#include "log/LogLevel.h"
#include "src/worker/VYNDispatcher.h"
#include "transport/InboundRouter.h"
#include "transport/Transport.h"
#include "transport/UdpSocket.h"

using namespace VYNFramework;

namespace {

// Debug lines of the loops cost one comparison only.
void quiet_logging() {
    LogConf conf;
    conf.flags = LOG_TO_CALLBACK;
    conf.level = LOG_ERROR;
    log_configure(conf);
}

class CountingRouter : public InboundRouter {
public:
    std::atomic<uint64_t> count{0};
    int on_message(const char*, int, const char*, uint16_t, int, bool) override {
        count.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
};

// Waits until `counter` reaches `target`; false when it stalls for a second (datagrams lost).
bool wait_for(const std::atomic<uint64_t>& counter, uint64_t target) {
    auto last_progress = std::chrono::steady_clock::now();
    uint64_t seen = counter.load();
    while (seen < target) {
        std::this_thread::yield();
        const uint64_t now = counter.load();
        if (now != seen) {
            seen = now;
            last_progress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - last_progress > std::chrono::seconds(1)) {
            return false;
        }
    }
    return true;
}

// Batches of `batch` datagrams of `size` bytes per iteration; each batch is read, filtered and
// routed by the transport thread before the next is sent (no loss in the system buffers).
void BM_ReceivePath(benchmark::State& state) {
    quiet_logging();
    const int batch = 64;
    const size_t size = static_cast<size_t>(state.range(0));
    CountingRouter router;
    InboundRouter::install(&router);
    Transport transport;
    int holder = socket(AF_INET, SOCK_DGRAM, 0);  // its port is taken: the socket falls back
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    auto* receiver = new UdpSocket("127.0.0.1", ntohs(address.sin_port));
    receiver->open();
    close(holder);
    address.sin_port = htons(receiver->get_local_port());
    transport.add_socket(receiver);
    transport.start(nullptr, 10000);

    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    const std::string payload(size, 'v');
    uint64_t expected = 0;
    int64_t lost_batches = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            sendto(sender, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&address),
                   sizeof address);
        }
        expected += batch;
        if (!wait_for(router.count, expected)) {
            ++lost_batches;
            expected = router.count.load();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(router.count.load()));
    state.SetBytesProcessed(static_cast<int64_t>(router.count.load() * size));
    state.counters["lost_batches"] = static_cast<double>(lost_batches);
    transport.stop(5000);
    InboundRouter::install(nullptr);
    close(sender);
}
BENCHMARK(BM_ReceivePath)->Arg(200)->Arg(1400)->UseRealTime();

class CountingHandler : public VYNMessage_Handler {
public:
    CountingHandler(std::atomic<uint64_t>& count, const std::string& channel)
        : m_count(count), m_channel(channel) {}
    std::string get_channel() const override { return m_channel; }
    int run() override {
        m_count.fetch_add(1, std::memory_order_relaxed);
        delete this;
        return 0;
    }

private:
    std::atomic<uint64_t>& m_count;
    const std::string m_channel;
};

// Batches of 1024 handlers over 256 channels per iteration, each batch run to the end.
void BM_DispatchToRun(benchmark::State& state) {
    quiet_logging();
    const int batch = 1024;
    std::vector<std::string> channels;
    for (int i = 0; i < 256; ++i)
        channels.push_back("9f3c4a11d0e2b7c8" + std::to_string(4261412864u + i));
    VYNDispatcher* dispatcher = VYNDispatcher::instance();
    dispatcher->set_worker_count(static_cast<int>(state.range(0)));
    dispatcher->start_workers();
    std::atomic<uint64_t> count{0};
    uint64_t expected = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            dispatcher->dispatch(new CountingHandler(count, channels[i % channels.size()]));
        }
        expected += batch;
        wait_for(count, expected);
    }
    state.SetItemsProcessed(static_cast<int64_t>(count.load()));
    dispatcher->stop_workers();
    dispatcher->delete_workers();
    VYNDispatcher::release();
}
BENCHMARK(BM_DispatchToRun)->Arg(4)->Arg(16)->UseRealTime();

}  // namespace
