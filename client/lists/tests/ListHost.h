// A window of the tests holding one of each own list, built from a skin with the client's builder
// callback, on the manual clock of a UiDriver; the skin pictures come from the client's skin folder.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include "client/lists/CDialogBuilderCallbackEx.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiDriver.h"

namespace lumavo::client::testing {

inline constexpr const char* kListsSkin = R"(<Window size="400,300">
  <HorizontalLayout>
    <FriendsList name="friend_list" width="100"/>
    <CallLogsList name="calllog_list" width="100"/>
    <FindFriendsList name="find_list" width="100"/>
    <ShareAlbumsList name="album_list" width="100"/>
  </HorizontalLayout>
</Window>)";

class ListHostWindow : public ui::CWindowWnd {
public:
    ui::CPaintManagerUI pm;

protected:
    const char* GetWindowClassName() const override { return "UIListHost"; }
    ui::LRESULT HandleMessage(ui::UINT uMsg, ui::WPARAM wParam, ui::LPARAM lParam) override {
        if (uMsg == ui::WM_CREATE) {
            pm.Init(GetHWND());
            CDialogBuilderCallbackEx callback;
            ui::CDialogBuilder builder;
            pm.AttachDialog(builder.Create(kListsSkin, nullptr, &callback, &pm));
            return 0;
        }
        return DefWindowProc(uMsg, wParam, lParam);
    }
};

class ListHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::CPaintManagerUI::SetResourcePath(CLIENT_SKIN_DIR);
        window.Create(nullptr, "lists", 0, 0);
    }
    void TearDown() override {
        window.DestroyWindow();
        // The window's widget goes later; its controls still reach the paint manager then.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <class T>
    T* List(const char* name) {
        return dynamic_cast<T*>(window.pm.FindControl(name));
    }

    ui::UiDriver driver;
    ListHostWindow window;
};

}  // namespace lumavo::client::testing
