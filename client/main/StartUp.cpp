/*
 * Runs the process as one blocking call. The early exits come before the services and the crash
 * handler exist, then set-up leads to the login window, and the message loop holds the thread
 * until a quit message arrives.
 */
#include "client/main/StartUp.h"

#include <sys/stat.h>

#include "client/account/AccountOpeners.h"
#include "client/biz/BizExports.h"
#include "client/common/ClientLog.h"
#include "client/common/ProgramFolder.h"
#include "client/login/LoginDialog.h"
#include "client/main/CrashSetup.h"
#include "client/main/InstallerCheck.h"
#include "client/main/StopSignalWatch.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/ClassPublisher.h"

namespace veltro {

namespace {

// A window of another instance (the login window first, then the main window) is shown and
// raised; answers the line to log then, else null.
const char* ShowOtherInstance() {
    const char* const kClasses[][2] = {{"UILoginFrame", "find another instance, show it"},
                                       {"UIMainFrame", "find another instance, show it..."}};
    for (const auto& [className, line] : kClasses) {
        HWND other = lumavo::ui::FindWindow(className);
        if (!other) continue;
        lumavo::ui::ShowWindow(other, lumavo::ui::SW_SHOWNORMAL);
        lumavo::ui::SetForegroundWindow(other);
        return line;
    }
    return nullptr;
}

}  // namespace

int WinMain() {
    VELTRO_LOG("application start.");
    OfferInstallerUpdate();
    // Tested before the set-up below, so a second instance can return with nothing to undo.
    if (const char* shown = ShowOtherInstance()) {
        VELTRO_LOG("%s", shown);
        VELTRO_LOG("application exit.");
        return 0;
    }
    SetKitFolders();
    InstallCrashHandler();
    bizlib::InitServices();
    InstallAccountHandOvers();

    auto* login = new CLoginDialog(CLoginDialog::kModeNormal);
    // A window that was created deletes itself on its final message, so delete belongs to the
    // failed path alone.
    if (!login->CreateAndShow()) {
        delete login;
        return 0;
    }
    {
        // The inner scope ends the watch, and joins its thread, before the services are shut down.
        const StopSignalWatch stopSignals;
        CPaintManagerUI::MessageLoop();
    }

    bizlib::UnInitServices();
    UninstallCrashHandler();
    VELTRO_LOG("application exit.");
    return 0;
}

}  // namespace veltro
