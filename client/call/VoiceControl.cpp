/*
 * Runs the volume popup from opening to its end. Open replaces the current popup, places and shows
 * the new one, and Watch ties it to its button and to presses outside. InitWindow reads the volume
 * into the slider; slider moves come back through Notify to ApplySlider, which sets the device and
 * the call window's button picture. Hiding drops the watchers but keeps the object in s_current
 * until the next Open or DestroyCurrent.
 */
#include "client/call/VoiceControl.h"

#include <QWidget>

#include "biz/include/IDeviceInfoService.h"
#include "client/biz/BizExports.h"
#include "client/call/VideoDialog.h"
#include "platform/ui/CValueUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MenuDismissal.h"
#include "platform/ui/PopupAnchor.h"
#include "platform/ui/PopupPlacement.h"
#include "platform/ui/WindowRegistry.h"

namespace veltro {

namespace {

constexpr unsigned kSliderTop = 255;
constexpr uint32_t kPopupStyle = 0x80000000;  // WS_POPUP

}  // namespace

VoiceControl* VoiceControl::s_current = nullptr;

// Multiplies in 64 bits so that a large volume cannot overflow, and cuts off the fraction: 32768
// of 65535 gives 127. A maximum of 0 gives 0 instead of dividing by it.
unsigned SliderFromVolume(unsigned volume, unsigned maximum) {
    if (maximum == 0) return 0;
    return static_cast<unsigned>(static_cast<unsigned long long>(volume) * kSliderTop / maximum);
}

// The way back need not return the starting volume: slider 127 of maximum 65535 gives 32639, not
// 32768.
unsigned VolumeFromSlider(unsigned slider, unsigned maximum) {
    return static_cast<unsigned>(static_cast<unsigned long long>(slider) * maximum / kSliderTop);
}

VoiceControl* VoiceControl::Open(const RECT& rect, VolumeKind kind, CControlUI* button) {
    // Must come before s_current is overwritten, or the old popup could no longer be reached.
    DestroyCurrent();
    auto* popup = new VoiceControl(kind);
    s_current = popup;
    if (!popup->Create(nullptr, "micvoice", kPopupStyle, 0, static_cast<int>(rect.left),
                       static_cast<int>(rect.top), static_cast<int>(rect.right - rect.left),
                       static_cast<int>(rect.bottom - rect.top))) {
        return nullptr;
    }
    QWidget* widget = popup->Widget();
    // Placed by the widget's real size, not the rectangle's, within the area found for the
    // button's window.
    widget->move(PlacePopup(widget->pos(), widget->size(), PopupArea(button ? button->window() : nullptr, widget->pos())));
    popup->ShowWindow(true, true);
    popup->Watch(button);
    return popup;
}

// Both watchers hold callbacks into this object, so they are members and go when it hides or is
// destroyed.
void VoiceControl::Watch(CControlUI* button) {
    m_anchor = std::make_unique<lumavo::ui::PopupAnchor>(
        Widget(), button, [this] { Hide(); }, [this] { Close(IDCANCEL); });
    m_dismissal = std::make_unique<lumavo::ui::MenuDismissal>(Widget(), [this] { Close(IDCANCEL); },
                                                              lumavo::ui::MenuDismissal::OutsidePress::PassedOn);
}

void VoiceControl::Hide() {
    // Hidden, not destroyed: the next hover makes a new one. Nothing watches a hidden popup.
    ShowWindow(false, false);
    m_anchor.reset();
    m_dismissal.reset();
}

void VoiceControl::DestroyCurrent() {
    if (s_current) s_current->DestroyWindow();
}

VoiceControl::VoiceControl(VolumeKind kind) : m_kind(kind) {}

// A destroyed popup may be deleted after Open has stored its successor; the check keeps that newer
// pointer.
VoiceControl::~VoiceControl() {
    if (s_current == this) s_current = nullptr;
}

void VoiceControl::InitWindow() {
    // The skin's size replaces the rectangle's.
    const SkinSize size = m_pm.GetInitSize();
    if (size.cx > 0 && size.cy > 0) ResizeClient(size.cx, size.cy);
    m_slider = m_pm.FindControl("videoSlider");
    IDeviceInfoService* devices = bizlib::GetDeviceInfoSvc();
    bool read = false;
    if (devices) {
        read = m_kind == VolumeKind::Microphone ? devices->GetMicrophoneVolume(m_volume, m_maximum)
                                                : devices->GetSpeakerVolume(m_volume, m_maximum);
    }
    // Leaving the popup hides it, unless the pointer went back to its button. The controls outlive
    // the object a little (Qt deletes them later): the handle, never reused, finds it while it lives.
    if (CControlUI* root = m_pm.GetRoot()) {
        root->OnEvent += [window = GetHWND()](TEventUI& event) {
            auto* popup = dynamic_cast<VoiceControl*>(lumavo::ui::WindowRegistry::Find(window));
            // The anchor is gone once the popup is hidden, so it is tested before it is asked
            // about the pointer.
            if (popup && event.Type == UIEVENT_MOUSELEAVE && !(popup->m_anchor && popup->m_anchor->CoversPointer()))
                popup->Hide();
            return true;
        };
    }
    auto* slider = dynamic_cast<CSliderUI*>(m_slider);
    if (!slider) return;
    // Without a known volume and range a slider position would mean nothing; ApplySlider refuses
    // on the same conditions.
    if (!read || m_maximum == 0) {
        slider->SetEnabled(false);
        return;
    }
    slider->SetValue(static_cast<int>(SliderFromVolume(m_volume, m_maximum)));
}

// Picture and device get the same truncated volume: with a maximum of 100, slider 2 already gives
// 0 and the closed picture.
void VoiceControl::ApplySlider(int value) {
    if (m_maximum == 0 || !m_slider || !m_slider->IsEnabled()) return;
    // repaint() draws at once, so the slider's new position is on screen before the device is
    // called.
    if (Widget()) Widget()->repaint();
    // A negative value is raised to 0 first, as the cast to unsigned would turn it into a huge
    // one.
    m_volume = VolumeFromSlider(static_cast<unsigned>(value < 0 ? 0 : value), m_maximum);
    IDeviceInfoService* devices = bizlib::GetDeviceInfoSvc();
    if (m_kind == VolumeKind::Microphone) {
        if (g_pVideoDialog && g_pVideoDialog->VoiceButton())
            g_pVideoDialog->VoiceButton()->SetBkImage(MicrophoneImage(m_volume));
        if (devices) devices->SetMicrophoneVolume(m_volume);
    } else {
        if (g_pVideoDialog && g_pVideoDialog->SpeakerButton())
            g_pVideoDialog->SpeakerButton()->SetBkImage(SpeakerImage(m_volume));
        if (devices) devices->SetSpeakerVolume(m_volume);
    }
}

void VoiceControl::Notify(TNotifyUI& msg) {
    if (msg.sType == "windowmouseleave") {
        Hide();
    } else if (msg.sType == "valuechanged" && msg.pSender == m_slider) {
        ApplySlider(static_cast<int>(msg.wParam));
    }
}

LRESULT VoiceControl::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    bHandled = false;
    if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
        bHandled = true;
    } else if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        bHandled = true;
        Close(IDCANCEL);
    }
    return 0;
}

LRESULT VoiceControl::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& handled) {
    // The watchers go first, so their callbacks cannot reach a window being destroyed. The message
    // itself stays unhandled.
    if (uMsg == WM_DESTROY) {
        m_anchor.reset();
        m_dismissal.reset();
    }
    handled = uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE;
    if (handled) Close(IDCANCEL);
    return 0;
}

}  // namespace veltro
