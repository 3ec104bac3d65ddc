#include "platform/ui/video/SinkRegistrar.h"

#include <dlfcn.h>

#include <atomic>

namespace lumavo::video {
namespace {

std::atomic<SinkRegistrar> g_installed{nullptr};

SinkRegistrar StackRegistrar() {
    // Looked up at every use: the agent's library may be loaded after the window was built.
    return reinterpret_cast<SinkRegistrar>(dlsym(RTLD_DEFAULT, "SIP_SetVideoSink"));
}

}  // namespace

void SetSinkRegistrar(SinkRegistrar registrar) { g_installed.store(registrar, std::memory_order_release); }

SinkRegistrar CurrentSinkRegistrar() {
    if (SinkRegistrar installed = g_installed.load(std::memory_order_acquire)) return installed;
    return StackRegistrar();
}

}  // namespace lumavo::video
