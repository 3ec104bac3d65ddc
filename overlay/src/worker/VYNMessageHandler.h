// VYNMessage_Handler: a unit of protocol work queued to the worker threads.
#pragma once

#include <string>

namespace VYNFramework {

class VYNWorkerThread;

// Handed to the dispatcher, which picks the worker by the channel name: the handlers of one
// channel run on one worker, one at a time, in posting order. A queued handler belongs to the
// queue until a worker takes it; the worker then either runs it (the handler disposes of itself
// at the end of its run: an ordinary handler deletes itself, a transaction passes to its
// manager) or discards it without running.
class VYNMessage_Handler {
public:
    virtual ~VYNMessage_Handler() = default;

    // The channel (a transaction id text) that chooses the worker.
    virtual std::string get_channel() const = 0;
    // The work; runs once, on the channel's worker.
    virtual int run() = 0;

    // Asked by the worker right before run; false refuses the handler, which is then discarded
    // unrun. A transaction binds its id to the worker here and refuses when the id is already
    // bound elsewhere.
    virtual bool bind_to_worker(VYNWorkerThread* worker) {
        (void)worker;
        return true;
    }
    // Disposes of a handler that will not run: refused, dropped by a full queue or still queued
    // when its worker is deleted. An object that its manager owns overrides this and leaves it
    // to the manager.
    virtual void discard() { delete this; }
};

}  // namespace VYNFramework
