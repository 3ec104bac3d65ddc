// CVideoDialog: the call window ("UIVideoFrame", skin "video_window.xml"). The main window
// creates it once, hidden, and shows it for each call; it hides itself when the call ends. It
// shows one of three views (calling, incoming, talking), runs the call clock (timer 1, a
// procedure on the kit's clock seam), holds the video area whose handle goes to the SIP-client
// service at creation, toggles the microphone and speaker, opens the volume popup beside their
// buttons and enters and leaves full screen. The system close command never destroys it: it
// runs the close confirmation. Notices 29-37 and 59 arrive as WM_SERVICE_NOTICE. UI thread.
#pragma once

#include <functional>
#include <string>

#include "biz/include/Notice.h"
#include "client/call/CallWindowLayout.h"
#include "client/common/WindowNotices.h"
#include "client/frame/SkinWindow.h"
#include "platform/ui/CValueUI.h"

namespace veltro {

// The notice types the call window subscribes to.
inline constexpr int kCallWindowNotices[] = {NOTICE_CALL_INCOMING,    NOTICE_CALL_CONNECTED,   NOTICE_CALL_DISCONNECTED,
                                             NOTICE_NETWORK_STAGE,    NOTICE_SIP_START_RESULT, NOTICE_SIP_STOP_RESULT,
                                             NOTICE_MAKE_CALL_RESULT, NOTICE_HANGUP_RESULT,    NOTICE_ANSWER_RESULT,
                                             NOTICE_CONNECTION_STATUS};

// What the call window needs of the logged-in user's record.
struct CallWindowUser {
    std::string name;
    std::string password;
    std::function<std::string()> lastCallNumber;  // "UserLastCallNum"
};

// The logged-in user record's (g_pUserInfo) name, password and last number dialled.
CallWindowUser CallWindowUserOfRecord();

class CVideoDialog : public CSkinWindow {
public:
    explicit CVideoDialog(CallWindowUser user);
    ~CVideoDialog() override;

    // Creates the window hidden (the main window's CreateCallWindow).
    bool CreateHidden();
    // Places it at 200,200 with 640 x 550, shows and centres it (the main window's ShowCallWindow).
    void ShowForCall();

    bool IsFullScreen() const;
    int ClockCount() const { return m_clockCount; }
    CChildAreaUI* VideoArea() const { return m_videoArea; }
    // The popup's volume buttons, for VoiceControl.
    CControlUI* VoiceButton() const { return m_voiceBtn; }
    CControlUI* SpeakerButton() const { return m_speakerBtn; }

protected:
    const char* GetWindowClassName() const override { return "UIVideoFrame"; }
    const char* SkinFile() const override { return "video_window.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnDiscardMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    enum class View { Calling, Incoming, Talking };

    void OnNotice(int type, int code, const std::string& text);
    void ShowView(View view, const std::string* number);
    void StartClock();
    void ResetClock();
    static void ClockTick(HWND hWnd, UINT, uintptr_t, uint32_t);
    void Tick();
    void CloseConfirmation();
    void HideWindow();
    void ClearVideo();
    void ToggleMute(VolumeKind kind);
    void OpenVolumePopup(VolumeKind kind, CControlUI* button);
    void EnterFullScreen();
    void LeaveFullScreen();
    void ApplyLayout(const CallWindowLayout& layout);
    void OnDoubleClick();

    CallWindowUser m_user;
    CControlUI* m_closeBtn = nullptr;
    CControlUI* m_minBtn = nullptr;
    CControlUI* m_callingView = nullptr;
    CControlUI* m_incomingView = nullptr;
    CControlUI* m_talkingView = nullptr;
    CControlUI* m_contactingText = nullptr;
    CControlUI* m_incomingText = nullptr;
    CControlUI* m_talkingText = nullptr;
    CControlUI* m_talkingTime = nullptr;
    CControlUI* m_netStatusBtn = nullptr;
    CControlUI* m_voiceBtn = nullptr;
    CControlUI* m_speakerBtn = nullptr;
    CChildAreaUI* m_videoArea = nullptr;
    CWindowNotices m_notices;
    int m_clockCount = 0;
    unsigned m_speakerVolume = 0;
    unsigned m_microphoneVolume = 0;
    unsigned m_volumeMaximum = 0;
};

}  // namespace veltro

// The one call window, or null; the clock's procedure and the volume popup reach it through this.
extern veltro::CVideoDialog* g_pVideoDialog;
