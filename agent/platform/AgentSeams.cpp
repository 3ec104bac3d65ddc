#include "agent/platform/AgentSeams.h"

#include <atomic>

#include "agent/overlay/CVYNClient.h"
#include "platform/crash/ProgramCrashHandler.h"
#include "platform/sound/TonePlayer.h"
#include "platform/winmsg/Window.h"

namespace morvik {
namespace {

// A window handle is the window kit's handle (winmsg::IWindow*), as every library takes it: the
// message joins the window's queue; a window gone meanwhile takes nothing.
class KitWindowPoster : public IWindowPoster {
public:
    void Post(intptr_t window, unsigned message, intptr_t wParam, intptr_t lParam) override {
        Handle(window)->Post(message, static_cast<uintptr_t>(wParam), lParam, nullptr);
    }
    void Hold(intptr_t window) override { Handle(window)->AddRef(); }
    void Let(intptr_t window) override { Handle(window)->Release(); }

private:
    static lumavo::winmsg::IWindow* Handle(intptr_t window) {
        return reinterpret_cast<lumavo::winmsg::IWindow*>(window);
    }
};

// Tones on the default ALSA device.
class AlsaTonePlayer : public ITonePlayer {
public:
    bool PlayLooping(const std::string& file) override { return m_player.PlayLoop(file); }
    void Stop() override { m_player.Stop(); }

private:
    sound::TonePlayer m_player{"default"};
};

// The program's crash handler (platform/crash). In a process whose program installed it already
// (the desktop client), the agent neither installs nor removes it.
class ProgramCrashHandler : public ICrashHandler {
public:
    void Install() override {
        if (!m_installed.exchange(true)) m_ours = lumavo::crash::InstallProgramCrashHandler();
    }
    void UnInstall() override {
        if (m_installed.exchange(false) && m_ours) lumavo::crash::UninstallProgramCrashHandler();
        m_ours = false;
    }

private:
    std::atomic<bool> m_installed{false};
    std::atomic<bool> m_ours{false};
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

SeamSlot<IWindowPoster, KitWindowPoster> g_windowSeam;
SeamSlot<ITonePlayer, AlsaTonePlayer> g_toneSeam;
SeamSlot<ICrashHandler, ProgramCrashHandler> g_crashSeam;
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
