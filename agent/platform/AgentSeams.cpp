#include "agent/platform/AgentSeams.h"

#include <atomic>

#include "agent/overlay/CVYNClient.h"
#include "platform/sound/TonePlayer.h"

namespace morvik {
namespace {

// No window kit joins the agent yet: posted messages go nowhere.
class NullWindowPoster : public IWindowPoster {
public:
    void Post(intptr_t, unsigned, intptr_t, intptr_t) override {}
};

// Tones on the default ALSA device.
class AlsaTonePlayer : public ITonePlayer {
public:
    bool PlayLooping(const std::string& file) override { return m_player.PlayLoop(file); }
    void Stop() override { m_player.Stop(); }

private:
    sound::TonePlayer m_player{"default"};
};

// Until platform/crash exists, installing the crash handler does nothing.
class NoCrashHandler : public ICrashHandler {
public:
    void Install() override {}
    void UnInstall() override {}
};

// The overlay adapter is a process-wide object of its own.
class AdapterSlot {
public:
    IVYNClient& Get() {
        IVYNClient* installed = m_installed.load(std::memory_order_acquire);
        return installed ? *installed : CVYNClient::Instance();
    }
    void Set(IVYNClient* seam) { m_installed.store(seam, std::memory_order_release); }

private:
    std::atomic<IVYNClient*> m_installed{nullptr};
};

template <typename T, typename Default>
class SeamSlot {
public:
    T& Get() {
        T* installed = m_installed.load(std::memory_order_acquire);
        return installed ? *installed : m_default;
    }
    void Set(T* seam) { m_installed.store(seam, std::memory_order_release); }

private:
    Default m_default;
    std::atomic<T*> m_installed{nullptr};
};

SeamSlot<IWindowPoster, NullWindowPoster> g_windowSeam;
SeamSlot<ITonePlayer, AlsaTonePlayer> g_toneSeam;
SeamSlot<ICrashHandler, NoCrashHandler> g_crashSeam;
AdapterSlot g_overlaySeam;

}  // namespace

IWindowPoster& AgentSeams::Window() { return g_windowSeam.Get(); }
ITonePlayer& AgentSeams::Tones() { return g_toneSeam.Get(); }
ICrashHandler& AgentSeams::Crash() { return g_crashSeam.Get(); }
IVYNClient& AgentSeams::Overlay() { return g_overlaySeam.Get(); }

void AgentSeams::Install(IWindowPoster* window) { g_windowSeam.Set(window); }
void AgentSeams::Install(ITonePlayer* tones) { g_toneSeam.Set(tones); }
void AgentSeams::Install(ICrashHandler* crash) { g_crashSeam.Set(crash); }
void AgentSeams::Install(IVYNClient* overlay) { g_overlaySeam.Set(overlay); }

}  // namespace morvik
