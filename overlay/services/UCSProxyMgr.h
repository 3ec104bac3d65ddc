// UCSProxyMgr: the presence-server proxy manager.
//
// Placeholder until presence is built: nothing creates the manager yet, so `exists` stays false
// and the framework stop skips it. Same names as the manager.
#pragma once

#include "timer/VYNTimer.h"

namespace VYNFramework {

class UCSProxyMgr : public VYNTimer {
public:
    static bool exists() { return false; }
    static UCSProxyMgr* instance() { return nullptr; }
    static void release() {}

    // Wakes the look-ups that wait for a presence server.
    void terminate_get_ucs() {}
    bool is_running() const { return !is_finished(); }

private:
    UCSProxyMgr() : VYNTimer("UCSProxyMgr") {}
};

}  // namespace VYNFramework
