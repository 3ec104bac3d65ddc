// A demo window of the kit, built from a skin: a blue caption band, a white label with Chinese
// text and a button that closes the window. With --screenshot <file.png> it shows the window,
// waits until it is on screen, saves it as PNG and ends; otherwise it prints "pid <pid>" and runs
// until closed (with LUMAVO_UI_DRIVER set, a test drives it through the driver socket).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>

#include "platform/ui/CControlUI.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"

namespace {

constexpr const char* kDemoSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="360,200" caption="0,0,0,40" roundcorner="0,0">
  <Font id="0" size="28" default="true"/>
  <VerticalLayout bkcolor="0xFF2E8BEF">
    <HorizontalLayout height="40">
      <Control/>
      <Button name="closebtn" text="X" width="40" textcolor="0xFFFFFFFF"/>
    </HorizontalLayout>
    <Label name="title" text="登录 Lumavo" height="60" bkcolor="0xFFFFFFFF" textcolor="0xFF000000" align="center"/>
    <Control/>
  </VerticalLayout>
</Window>)";

using namespace lumavo::ui;

class DemoWindow : public CWindowWnd, public INotifyUI {
public:
    CPaintManagerUI pm;

    void Notify(TNotifyUI& msg) override {
        if (msg.sType == "click" && msg.pSender->GetName() == "closebtn") Close();
    }

protected:
    const char* GetWindowClassName() const override { return "UIDemoFrame"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            pm.Init(GetHWND());
            CDialogBuilder builder;
            pm.AttachDialog(builder.Create(kDemoSkin, nullptr, nullptr, &pm));
            pm.AddNotifier(this);
            return 0;
        }
        if (uMsg == WM_NCHITTEST) return pm.CaptionHitTest(lParam, {"ButtonUI"});
        if (uMsg == WM_DESTROY) PostQuitMessage(0);
        LRESULT result = 0;
        if (pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
        return DefWindowProc(uMsg, wParam, lParam);
    }
};

}  // namespace

// Qt, fontconfig and the D-Bus connection Qt opens on X keep process-wide caches never freed.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6\nleak:libdbus-1\n";
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* screenshot = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];
    }
    DemoWindow window;
    window.Create(nullptr, "Lumavo", 0, 0);
    window.CenterWindow();
    window.ShowWindow();
    if (!screenshot) {
        // Printed from inside the loop, so that a test driver (LUMAVO_UI_DRIVER) already serves.
        QTimer::singleShot(0, [] {
            std::printf("pid %ld\n", static_cast<long>(::getpid()));
            std::fflush(stdout);
        });
        return CPaintManagerUI::MessageLoop();
    }

    QElapsedTimer waited;
    waited.start();
    QWindow* handle = window.Widget()->windowHandle();
    while ((!handle || !handle->isExposed()) && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        handle = window.Widget()->windowHandle();
    }
    const bool saved = window.Widget()->grab().toImage().save(QString::fromUtf8(screenshot), "PNG");
    std::printf("%s %dx%d\n", saved ? "saved" : "failed", window.Widget()->width(), window.Widget()->height());
    window.DestroyWindow();
    return saved ? 0 : 1;
}
