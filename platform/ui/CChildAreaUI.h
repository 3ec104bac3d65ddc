// CChildAreaUI: a native child area whose window handle a call window gives to the call stack,
// and which shows the pictures the stack delivers for that handle.
//
// StartVideo registers the area's presenter with the stack's sink registry under its handle;
// pictures then arrive on a media thread, only the newest is kept, and the GUI thread converts
// and paints it (aspect kept, black bars), again on every resize. StopVideo unregisters (waiting
// for a delivery under way); the destructor does it too, so no picture reaches a destroyed area.
// ClearVideo forgets the shown and pending pictures (a call ended). GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/CControlUI.h"
#include "platform/ui/video/SinkRegistrar.h"

namespace lumavo::video {
class VideoPresenter;
}

namespace lumavo::ui {

class CChildAreaUI : public CControlUI {
public:
    CChildAreaUI();
    ~CChildAreaUI() override;
    const char* GetClass() const override { return "ChildAreaUI"; }
    // The native window id of the area (creates it on first use).
    uintptr_t GetNativeHandle();

    // True when registered (at once when already); false without a call stack in the process.
    bool StartVideo();
    void StopVideo();
    void ClearVideo();
    bool ShowsPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    std::unique_ptr<video::VideoPresenter> m_presenter;
    video::SinkRegistrar m_registrar = nullptr;  // the registry holding the presenter, or null
    int m_handle = 0;
};

}  // namespace lumavo::ui
