// The operating-system layer and the runtime classes as pellam names them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "nat/common/CommonLib.h"
#include "nat/p2p/stun/pellam_os.h"
#include "nat/p2p/stun/pellam_thread.h"
#include "pj/os.h"

namespace {

// Counts the entries of /proc/self/fd. Reading the folder takes a descriptor of its own, which is
// counted too, so only the difference between two calls means anything.
size_t OpenDescriptors() {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

}  // namespace

TEST(PellamTime, SubtractionBorrowsAndMilliseconds) {
    timeval a{10, 200000}, b{8, 700000};
    // 10.2 s minus 8.7 s: the microseconds would be -500000, so one second is borrowed, which
    // leaves 1 s and 500000 us, or 1500 ms.
    timeval d = tv_sub(a, b);
    EXPECT_EQ(d.tv_sec, 1);
    EXPECT_EQ(d.tv_usec, 500000);
    EXPECT_EQ(tv_msec(d), 1500);
    EXPECT_EQ(tv_msec(tv_sub(b, a)), -1500);  // not clamped, unlike timeval_sub
    EXPECT_EQ(commonLib::timeval_sub(b, a).tv_sec, 0);
    // 1.9 s plus 30.2 s: the microseconds add up to 1100000, so one second is carried and 32 s and
    // 100000 us remain.
    timeval sum = commonLib::timeval_add(timeval{1, 900000}, timeval{30, 200000});
    EXPECT_EQ(sum.tv_sec, 32);
    EXPECT_EQ(sum.tv_usec, 100000);
    timeval now;
    EXPECT_EQ(commonLib::gettimeofday(&now), 0);
    EXPECT_EQ(commonLib::gettimeofday(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(PellamSocket, OpenBindsNonBlockingWithReuse) {
    // Port 0 lets the system choose a free port; the nonzero local port below shows that the
    // socket really was bound.
    int sock = pellam_socket_open(0);
    ASSERT_GE(sock, 0);
    EXPECT_TRUE(::fcntl(sock, F_GETFL) & O_NONBLOCK);
    int reuse = 0;
    socklen_t len = sizeof reuse;
    ::getsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, &len);
    EXPECT_EQ(reuse, 1);
    sockaddr_in local{};
    ASSERT_EQ(pellam_socket_local_address(sock, &local), 0);
    EXPECT_NE(local.sin_port, 0);
    char buf[8];
    EXPECT_LT(::recv(sock, buf, sizeof buf, 0), 0);  // nothing there: no wait
    // Tells an empty queue on a non-blocking socket apart from a real failure of recv.
    EXPECT_EQ(pellam_last_socket_error(), EAGAIN);
    EXPECT_EQ(pellam_socket_close(sock), 0);
}

TEST(PellamSocket, PortHeldWithoutReuseFailsAndLeavesNoSocket) {
    // This socket never sets SO_REUSEADDR. Linux shares a UDP port only if both sockets ask for
    // it, so the reuse option that pellam sets on its own side does not help it here.
    int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&bound), &len);
    // Taken after the holder exists and just before the failing call, so an equal count afterwards
    // proves that the failed open closed its own socket.
    size_t before = OpenDescriptors();
    // The function takes the port in host order, while getsockname reports it in network order.
    EXPECT_EQ(pellam_socket_open(ntohs(bound.sin_port)), -1);
    EXPECT_EQ(OpenDescriptors(), before);
    ::close(holder);
}

TEST(PellamThreads, StartJoinMutexAndRegistration) {
    pellam_mutex* mutex = nullptr;
    ASSERT_EQ(pellam_mutex_create(&mutex), 1);
    // Lives on the stack of the test and is used by both threads, so they must be joined before
    // the test returns. The counter is a plain int guarded by the mutex alone; the flag is atomic
    // because both threads write it without the lock.
    struct Shared {
        pellam_mutex* mutex;
        int counter = 0;
        std::atomic<bool> registered{false};
    } shared{mutex};
    auto work = [](void* arg) -> unsigned {
        auto* s = static_cast<Shared*>(arg);
        pellam_register_this_thread();
        s->registered = pj_thread_is_registered() != 0;
        for (int i = 0; i < 1000; ++i) {
            pellam_mutex_lock(s->mutex);
            // The same thread locks a second time, so the mutex has to be recursive; with a plain
            // one the thread would block itself here.
            pellam_mutex_lock(s->mutex);
            ++s->counter;
            pellam_mutex_unlock(s->mutex);
            pellam_mutex_unlock(s->mutex);
        }
        return 0;
    };
    pellam_thread* a = pellam_thread_start(work, &shared);
    pellam_thread* b = pellam_thread_start(work, &shared);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pellam_thread_join(a), 1);
    EXPECT_EQ(pellam_thread_join(b), 1);
    // Two threads with 1000 rounds each. Increments that overlapped could be lost and leave less
    // than 2000.
    EXPECT_EQ(shared.counter, 2000);
    EXPECT_TRUE(shared.registered);
    // Closed only after both joins, when no thread can still hold it or wait for it.
    pellam_mutex_close(mutex);
}

TEST(PellamThreads, CommonLibEventAndScopedLock) {
    commonLib::SingleEvent event(false, false);
    commonLib::Mutex mutex;
    int value = 0;
    // The thread may set the event before or after the wait below begins. Both orders work because
    // a set event stays set until a wait takes it.
    std::thread setter([&] {
        commonLib::ScopedLock lock(mutex);
        value = 1;
        event.set();
    });
    EXPECT_TRUE(event.wait(5000));
    setter.join();
    {
        commonLib::ScopedLock lock(mutex);
        // After this early release, neither the second unlock nor the destructor at the end of the
        // block may leave the mutex again.
        lock.unlock();
        lock.unlock();  // leaves only once
        EXPECT_EQ(value, 1);
    }
    EXPECT_FALSE(event.wait(0));  // auto-reset: the one set was taken
}
