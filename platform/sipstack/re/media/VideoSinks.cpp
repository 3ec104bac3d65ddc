/*
 * Keeps one sink per window handle and passes pictures to it. DeliverVideoFrame marks the entry
 * busy, calls OnFrame without the lock, then clears the mark; SetVideoSink waits for the busy
 * count to reach zero, so once it returns the previous sink gets no more calls. It must not be
 * called for a handle from inside that handle's own OnFrame, which would wait for itself.
 */
#include "platform/sipstack/re/media/VideoSinks.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace sipstack::media {
namespace {

struct SinkEntry {
    IVideoSink* sink = nullptr;
    int busy = 0;  // OnFrame calls running
};

struct SinkRegistry {
    std::mutex mutex;
    std::condition_variable idle;
    std::map<int, SinkEntry> sinks;
};

SinkRegistry& Sinks() {
    static SinkRegistry registry;
    return registry;
}

}  // namespace

VideoOpenFlags& VideoOpen() {
    static VideoOpenFlags flags;
    return flags;
}

void DeliverVideoFrame(int handle, const VideoFrame& frame) {
    SinkRegistry& registry = Sinks();
    IVideoSink* sink = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.sinks.find(handle);
        if (handle == 0 || it == registry.sinks.end() || !it->second.sink) return;
        sink = it->second.sink;
        ++it->second.busy;
    }
    sink->OnFrame(frame.data.data(), frame.width, frame.height);
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.sinks.find(handle);
    // An entry already cleared by SetVideoSink goes with its last running call.
    if (it != registry.sinks.end() && --it->second.busy == 0 && !it->second.sink) registry.sinks.erase(it);
    registry.idle.notify_all();
}

}  // namespace sipstack::media

namespace sipstack {

int SetVideoSink(int handle, IVideoSink* sink) {
    if (handle == 0) return -1;
    media::SinkRegistry& registry = media::Sinks();
    std::unique_lock<std::mutex> lock(registry.mutex);
    auto it = registry.sinks.find(handle);
    if (sink) {
        // A replaced sink may still be inside OnFrame: wait for it as for an unregistering.
        if (it != registry.sinks.end())
            registry.idle.wait(lock, [&] { return registry.sinks[handle].busy == 0; });
        registry.sinks[handle] = {sink, 0};
        return 0;
    }
    if (it == registry.sinks.end()) return 0;
    // Cleared before waiting, so no new delivery to this sink starts meanwhile.
    it->second.sink = nullptr;
    registry.idle.wait(lock, [&] {
        // Looked up afresh on each wake, since the last delivery may have erased the entry.
        auto at = registry.sinks.find(handle);
        return at == registry.sinks.end() || at->second.busy == 0;
    });
    registry.sinks.erase(handle);
    return 0;
}

}  // namespace sipstack
