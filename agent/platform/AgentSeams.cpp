#include "agent/platform/AgentSeams.h"

#include <atomic>
#include <mutex>
#include <set>

#include "agent/overlay/CVYNClient.h"
#include "platform/crash/ProgramCrashHandler.h"
#include "platform/sound/TonePlayer.h"
#include "platform/winmsg/LiveWindows.h"
#include "platform/winmsg/Window.h"

namespace morvik {
namespace {

// A window handle is the window kit's handle (winmsg::IWindow*), as every library takes it: the
// message joins the window's queue; a window gone meanwhile takes nothing. A bound value that is
// no live handle of the process is never touched: it is not held, and posts to it are dropped.
class KitWindowPoster : public IWindowPoster {
public:
    void Post(intptr_t window, unsigned message, intptr_t wParam, intptr_t lParam) override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_held.count(window) > 0)
            Handle(window)->Post(message, static_cast<uintptr_t>(wParam), lParam, nullptr);
    }
    void Hold(intptr_t window) override {
        if (!lumavo::winmsg::LiveWindows::Hold(static_cast<uintptr_t>(window))) return;
        std::lock_guard<std::mutex> lock(m_lock);
        m_held.insert(window);
    }
    void Let(intptr_t window) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto held = m_held.find(window);
            if (held == m_held.end()) return;
            m_held.erase(held);
        }
        Handle(window)->Release();
    }

private:
    static lumavo::winmsg::IWindow* Handle(intptr_t window) {
        return reinterpret_cast<lumavo::winmsg::IWindow*>(window);
    }

    std::mutex m_lock;
    std::multiset<intptr_t> m_held;  // the values Hold took a reference of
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
