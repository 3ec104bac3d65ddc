/*
 * Sleeps in poll on an inotify descriptor between checks of the caller's condition. The events
 * serve to wake the loop; what they say is thrown away and done() looks at the files itself.
 */
#include "testing/fswatch/FolderWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace lumavo::doubles {

bool WaitInFolder(const std::string& folder, std::chrono::milliseconds timeout,
                  const std::function<bool()>& done) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Without inotify the condition is checked once, with no waiting.
    if (watch < 0) return done();
    ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool result = false;
    // The watch is set before the first check, so a change made between a check and the poll is
    // queued and wakes it.
    for (;;) {
        if (done()) {
            result = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Tested after done(), so the condition gets one last check when poll runs out of time.
        if (left.count() <= 0) break;
        pollfd fd{watch, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) {
            char events[4096];
            // Empties the queue, or the next poll would return at once. The descriptor is
            // non-blocking, so read fails when nothing is left and the loop ends.
            while (::read(watch, events, sizeof(events)) > 0) {
            }
        }
    }
    ::close(watch);
    return result;
}

}  // namespace lumavo::doubles
