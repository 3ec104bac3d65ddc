// VoiceControl: the call window's volume popup ("UIMicControl", skin "mic_voice.xml", a tool
// window). Its slider "videoSlider" (0 to 255) shows and sets the microphone or the speaker
// volume and keeps the call window's button picture in step. At most one exists: opening one
// destroys the last. It lies wholly on the screen of its button. The pointer leaving both the
// popup and its button hides it (crossing from the button into the popup keeps it); Escape
// anywhere in the process, a press outside it (which still acts where it lands), the system close
// command, and the call window moving, hiding or closing end it. When the volume cannot be read or
// its maximum is 0 the slider is disabled and moves nothing. UI thread.
#pragma once

#include <memory>

#include "client/call/CallWindowLayout.h"
#include "client/frame/SkinWindow.h"

namespace lumavo::ui {
class MenuDismissal;
class PopupAnchor;
}  // namespace lumavo::ui

namespace veltro {

// Slider (0..255) and volume (0..maximum), unsigned and truncating.
unsigned SliderFromVolume(unsigned volume, unsigned maximum);
unsigned VolumeFromSlider(unsigned slider, unsigned maximum);

class VoiceControl : public CSkinWindow {
public:
    // Destroys the popup there is, then creates and shows one at the rectangle's corner (moved onto
    // the screen where it would not fit), tied to the control `button` of the call window.
    static VoiceControl* Open(const RECT& rect, VolumeKind kind, CControlUI* button);
    static VoiceControl* Current() { return s_current; }
    static void DestroyCurrent();

    VolumeKind Kind() const { return m_kind; }

protected:
    explicit VoiceControl(VolumeKind kind);
    ~VoiceControl() override;
    const char* GetWindowClassName() const override { return "UIMicControl"; }
    const char* SkinFile() const override { return "mic_voice.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    void ApplySlider(int value);
    void Watch(CControlUI* button);
    void Hide();

    static VoiceControl* s_current;
    VolumeKind m_kind;
    CControlUI* m_slider = nullptr;
    unsigned m_maximum = 0;
    unsigned m_volume = 0;
    // While shown: what hides or ends it.
    std::unique_ptr<lumavo::ui::PopupAnchor> m_anchor;
    std::unique_ptr<lumavo::ui::MenuDismissal> m_dismissal;
};

}  // namespace veltro
