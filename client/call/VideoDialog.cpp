/*
 * Drives one call window through its calls. InitWindow finds the skin's controls, subscribes to
 * notices, builds the video area and starts the SIP service with that area's handle. From then on
 * service notices come through HandleCustomMessage to OnNotice, while clicks enter by Notify and
 * keys by MessageHandler. These paths share the views, the clock and the video area. Ending a call
 * hides the window and leaves it ready for the next one; WM_DESTROY stops the video and
 * unregisters the notices.
 */
#include "client/call/VideoDialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdio>

#include "biz/include/IDeviceInfoService.h"
#include "biz/include/INoticeService.h"
#include "biz/include/ISIPClientService.h"
#include "client/biz/BizExports.h"
#include "client/call/CallClock.h"
#include "client/call/VoiceControl.h"
#include "client/common/ClientLog.h"
#include "client/user/BeanUserInfo.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTimers.h"

veltro::CVideoDialog* g_pVideoDialog = nullptr;

namespace veltro {

namespace {

constexpr uintptr_t kClockTimerId = 1;
constexpr uint32_t kClockPeriodMs = 1000;
constexpr UINT kSysMinimize = 0xF020;  // SC_MINIMIZE
constexpr LRESULT kHitNowhere = 0;     // HTNOWHERE

// Puts the number in place of the first %s as plain text, so percent signs inside the number are
// never read as a format. A text without %s comes back unchanged.
std::string FillNumber(const char* format, const std::string& number) {
    std::string out = format;
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, number);
    return out;
}

// RECT holds right and bottom edges while QRect takes a width and height: 0,30,640,510 becomes 640
// x 480 at 0,30.
QRect ToQRect(const RECT& r) {
    return QRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
                 static_cast<int>(r.bottom - r.top));
}

}  // namespace

// Name and password are taken once, here. The last number is read at each call of the function, so
// it follows the record as it changes, and it gives an empty string once the record is gone.
CallWindowUser CallWindowUserOfRecord() {
    if (!g_pUserInfo) return {};
    return {g_pUserInfo->userName, g_pUserInfo->password,
            [] { return g_pUserInfo ? g_pUserInfo->lastCallNum : std::string(); }};
}

CVideoDialog::CVideoDialog(CallWindowUser user) : m_user(std::move(user)) { g_pVideoDialog = this; }

// The check keeps the pointer of another window that was constructed after this one and has taken
// the global over.
CVideoDialog::~CVideoDialog() {
    if (g_pVideoDialog == this) g_pVideoDialog = nullptr;
}

// The size of 0 is only a start: ShowForCall gives the window its geometry before it is seen.
bool CVideoDialog::CreateHidden() {
    if (!Create(nullptr, "Lumavo", UI_WNDSTYLE_DIALOG, 0, 0, 0, 0, 0)) return false;
    ShowWindow(false, false);
    return true;
}

// Needs a successful CreateHidden first, since Widget() is used without a check. CenterWindow
// comes last and replaces the 200,200 position.
void CVideoDialog::ShowForCall() {
    Widget()->setGeometry(kCallWindowX, kCallWindowY, kCallWindowWidth, kCallWindowHeight);
    ShowWindow(true, true);
    CenterWindow();
}

// Worked out from the window's geometry at each call instead of a stored flag, so there is no
// second state to keep in step. On a desktop 1920 wide the normal 640 wide window gives false.
bool CVideoDialog::IsFullScreen() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!Widget() || !screen) return false;
    // Full screen: the window's left edge on the desktop's and the desktop's full width.
    const QRect window = Widget()->geometry();
    return window.left() == screen->geometry().left() && window.width() == screen->geometry().width();
}

void CVideoDialog::InitWindow() {
    // Each of these pointers is checked for null before use, so a missing control costs only its
    // own part of the window.
    m_closeBtn = m_pm.FindControl("closebtn");
    m_minBtn = m_pm.FindControl("minbtn");
    m_callingView = m_pm.FindControl("calling_view");
    m_incomingView = m_pm.FindControl("incoming_view");
    m_talkingView = m_pm.FindControl("talking_view");
    m_contactingText = m_pm.FindControl("contacting_text");
    m_incomingText = m_pm.FindControl("incoming_text");
    m_talkingText = m_pm.FindControl("talking_text");
    m_talkingTime = m_pm.FindControl("talkingtime_text");
    m_netStatusBtn = m_pm.FindControl("netstatus_btn");
    m_voiceBtn = m_pm.FindControl("voice_btn");
    m_speakerBtn = m_pm.FindControl("speaker_btn");

    m_notices.Register(*this, {std::begin(kCallWindowNotices), std::end(kCallWindowNotices)});
    m_clockCount = 0;

    // The volumes are read before the pictures are set, because zero or not zero decides which
    // picture a button gets. Without the service both stay 0 and the buttons show the closed
    // pictures.
    if (IDeviceInfoService* devices = bizlib::GetDeviceInfoSvc()) {
        devices->GetSpeakerVolume(m_speakerVolume, m_volumeMaximum);
        devices->GetMicrophoneVolume(m_microphoneVolume, m_volumeMaximum);
    }
    if (m_speakerBtn) m_speakerBtn->SetBkImage(SpeakerImage(m_speakerVolume));
    if (m_voiceBtn) m_voiceBtn->SetBkImage(MicrophoneImage(m_microphoneVolume));

    // The video area lies over the skin at a fixed place; the call stack draws into it.
    if (CControlUI* root = m_pm.GetRoot()) {
        m_videoArea = new CChildAreaUI();
        m_videoArea->setParent(root);
        m_videoArea->setGeometry(ToQRect(NormalLayout().videoArea));
        m_videoArea->SetBkColor(0xFF000000);
        // Hidden until a call is accepted or connected, or a layout is applied.
        m_videoArea->SetVisible(false);
        // A double-click anywhere in the window toggles full screen.
        for (QWidget* child : root->findChildren<QWidget*>()) {
            if (auto* control = dynamic_cast<CControlUI*>(child)) {
                control->OnEvent += [this](TEventUI& event) {
                    if (event.Type == UIEVENT_DBLCLICK) SendMessage(WM_LBUTTONDBLCLK, 0, 0);
                    return true;
                };
            }
        }
    }
    if (m_voiceBtn) {
        m_voiceBtn->OnEvent += [this](TEventUI& event) {
            // Hovering opens the popup; a click on the same button toggles mute through Notify.
            if (event.Type == UIEVENT_MOUSEENTER) OpenVolumePopup(VolumeKind::Microphone, m_voiceBtn);
            return true;
        };
    }
    if (m_speakerBtn) {
        m_speakerBtn->OnEvent += [this](TEventUI& event) {
            if (event.Type == UIEVENT_MOUSEENTER) OpenVolumePopup(VolumeKind::Speaker, m_speakerBtn);
            return true;
        };
    }
    ShowView(View::Calling, nullptr);

    // Comes last because the service needs the native handle of the finished video area. The same
    // handle is passed for both handle arguments, or 0 when there is no area.
    if (ISIPClientService* sip = bizlib::GetSIPClientSvc()) {
        // The area shows what the stack delivers for the handle it gets here.
        if (m_videoArea && !m_videoArea->StartVideo()) VELTRO_LOG("video area: no call stack to show pictures of");
        const int handle = m_videoArea ? static_cast<int>(m_videoArea->GetNativeHandle()) : 0;
        sip->Start(m_user.name, m_user.password, handle, handle);
    }
}

// Shows one view and hides the other two. The calling view ignores the number given and asks for
// the last dialled one. For the other two a null number keeps the text that is already there,
// which lets a caller switch the view before it knows the number.
void CVideoDialog::ShowView(View view, const std::string* number) {
    if (m_callingView) m_callingView->SetVisible(view == View::Calling);
    if (m_incomingView) m_incomingView->SetVisible(view == View::Incoming);
    if (m_talkingView) m_talkingView->SetVisible(view == View::Talking);
    switch (view) {
        case View::Calling:
            if (m_contactingText) {
                const std::string last = m_user.lastCallNumber ? m_user.lastCallNumber() : std::string();
                m_contactingText->SetText(FillNumber("正在等待 %s 接受邀请", last));
            }
            break;
        case View::Incoming:
            if (number && m_incomingText) m_incomingText->SetText(FillNumber("%s 请求与您视频通话", *number));
            break;
        case View::Talking:
            if (number && m_talkingText) m_talkingText->SetText(FillNumber("与 %s 正在视频通话", *number));
            break;
    }
}

// Moves the window to the state a notice reports. The text carries the other party's number for
// incoming and connected calls, and the code matters only for the call result and the network
// stage.
void CVideoDialog::OnNotice(int type, int code, const std::string& text) {
    switch (type) {
        case NOTICE_CALL_INCOMING:
            ShowView(View::Incoming, &text);
            break;
        case NOTICE_CALL_CONNECTED:
            ShowView(View::Talking, &text);
            if (m_videoArea) m_videoArea->SetVisible(true);
            // The one place the clock starts: pressing accept switches the view, but time counts
            // from the connected notice.
            StartClock();
            break;
        case NOTICE_CALL_DISCONNECTED:
            HideWindow();
            ResetClock();
            ClearVideo();
            break;
        case NOTICE_MAKE_CALL_RESULT:
            // Any other result leaves the present view as it is.
            if (code == 0) ShowView(View::Calling, nullptr);
            break;
        case NOTICE_NETWORK_STAGE:
            // The button is hidden in full screen, where stage notices are dropped; its picture
            // changes with the next notice after it is visible again.
            if (m_netStatusBtn && m_netStatusBtn->IsVisible()) {
                if (const auto image = SignalLevelImage(code)) {
                    if (auto* button = dynamic_cast<CButtonUI*>(m_netStatusBtn)) button->SetNormalImage(*image);
                }
            }
            break;
        default:
            break;
    }
}

void CVideoDialog::StartClock() { lumavo::ui::SetTimer(GetHWND(), kClockTimerId, kClockPeriodMs, &ClockTick); }

// The timer takes a plain function without an object, so the window is found through the global,
// which is null once the window is gone.
void CVideoDialog::ClockTick(HWND, UINT, uintptr_t, uint32_t) {
    if (g_pVideoDialog) g_pVideoDialog->Tick();
}

// The first tick shows count 0 as 00:00 and the second shows 00:01. The count goes on while the
// text is hidden, so after leaving full screen the next tick shows the running time and not the
// time at which it was hidden.
void CVideoDialog::Tick() {
    const int shown = m_clockCount++;
    if (m_talkingTime && m_talkingTime->IsVisible()) m_talkingTime->SetText(FormatCallClock(shown));
}

void CVideoDialog::ResetClock() {
    lumavo::ui::KillTimer(GetHWND(), kClockTimerId);
    m_clockCount = 0;
    if (m_talkingTime) m_talkingTime->SetText(kCallClockResetText);
}

void CVideoDialog::HideWindow() { ShowWindow(false, false); }

void CVideoDialog::ClearVideo() {
    // The next call starts black, not with this call's last picture.
    if (m_videoArea) m_videoArea->ClearVideo();
}

// States 0 and 4, or no service, hide the window without asking. States 1 to 3 ask first, and for
// any other state there is no question and the window stays open.
void CVideoDialog::CloseConfirmation() {
    ISIPClientService* sip = bizlib::GetSIPClientSvc();
    const int state = sip ? sip->GetCallState() : 0;
    if (state == 0 || state == 4) {
        HideWindow();
        return;
    }
    const auto question = CloseQuestion(state);
    if (!question) return;
    if (MessageBox(GetHWND(), question->c_str(), "提示", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    // The call can end while the question is open, so the state is read again. If it was 3 when
    // asked and is 0 at OK, there is nothing left to hang up and no further notice to wait for, so
    // the window is hidden directly.
    const int now = sip->GetCallState();
    if (now != 0 && now != 4) {
        sip->HangupCall();  // notice 31 hides the window
    } else {
        HideWindow();
    }
}

// Reads the device first, as the volume may have been changed elsewhere, and flips what it finds:
// 30000 becomes 0, and 0 becomes 0xFFFF. If the read fails, neither the picture nor the device is
// touched.
void CVideoDialog::ToggleMute(VolumeKind kind) {
    IDeviceInfoService* devices = bizlib::GetDeviceInfoSvc();
    if (!devices) return;
    const bool microphone = kind == VolumeKind::Microphone;
    // A reference, so the read and the flip both update the member for this device.
    unsigned& volume = microphone ? m_microphoneVolume : m_speakerVolume;
    const bool read = microphone ? devices->GetMicrophoneVolume(volume, m_volumeMaximum)
                                 : devices->GetSpeakerVolume(volume, m_volumeMaximum);
    if (!read) return;
    volume = volume != 0 ? 0 : 0xFFFF;
    if (microphone) {
        if (m_voiceBtn) m_voiceBtn->SetBkImage(MicrophoneImage(volume));
        devices->SetMicrophoneVolume(volume);
    } else {
        if (m_speakerBtn) m_speakerBtn->SetBkImage(SpeakerImage(volume));
        devices->SetSpeakerVolume(volume);
    }
}

void CVideoDialog::OpenVolumePopup(VolumeKind kind, CControlUI* button) {
    if (!button || !Widget()) return;
    const QPoint corner = Widget()->geometry().topLeft();
    const QPoint inWindow = button->mapTo(Widget(), QPoint(0, 0));
    const POINT origin = PopupOrigin(kind, {corner.x(), corner.y()},
                                     {inWindow.x(), inWindow.y(), inWindow.x() + button->width(),
                                      inWindow.y() + button->height()});
    const QRect window = Widget()->geometry();
    // QRect's right() and bottom() name the last pixel inside, so 1 is added to get RECT's outer
    // edges. The popup takes its size from its own skin where that gives one, and then only the
    // corner of this rectangle counts.
    const RECT rect{origin.x, origin.y, window.right() + 1, window.bottom() + 1};
    VoiceControl::Open(rect, kind, button);
}

// Common end of entering and leaving full screen. The area is raised last so that it lies above
// the skin's controls.
void CVideoDialog::ApplyLayout(const CallWindowLayout& layout) {
    for (CControlUI* control : {m_minBtn, m_closeBtn, m_talkingTime, m_netStatusBtn}) {
        if (control) control->SetVisible(layout.chromeVisible);
    }
    Widget()->setGeometry(ToQRect(layout.window));
    ShowWindow(true, true);
    if (m_videoArea) {
        m_videoArea->setGeometry(ToQRect(layout.videoArea));
        m_videoArea->SetVisible(true);
        m_videoArea->raise();
    }
}

void CVideoDialog::EnterFullScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect desktop = screen->geometry();
    ApplyLayout(FullScreenLayout(desktop.width(), desktop.height()));
}

void CVideoDialog::LeaveFullScreen() {
    ApplyLayout(NormalLayout());
    CenterWindow();
}

void CVideoDialog::OnDoubleClick() {
    // The popup was placed by the window's old geometry, so it goes before that changes.
    VoiceControl::DestroyCurrent();
    if (IsFullScreen()) {
        LeaveFullScreen();
    } else {
        EnterFullScreen();
    }
}

// Handles clicks by control name; the spellings here must match the skin's names exactly, since an
// unknown name is ignored without a message. The buttons that end a call tidy up at once and do
// not wait for the disconnect notice, which may run the same steps again.
void CVideoDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    ISIPClientService* sip = bizlib::GetSIPClientSvc();
    if (name == "closebtn") {
        VoiceControl::DestroyCurrent();
        CloseConfirmation();
    } else if (name == "minbtn") {
        SendMessage(WM_SYSCOMMAND, kSysMinimize, 0);
    } else if (name == "canclecall_bnt") {
        if (sip) sip->HangupCall();
        ResetClock();
        if (m_videoArea) m_videoArea->SetVisible(false);
        ClearVideo();
        HideWindow();
    } else if (name == "reject_btn") {
        // No clock to reset here: an incoming call that is rejected was never connected.
        if (sip) sip->HangupCall();
        ClearVideo();
        HideWindow();
        ShowView(View::Calling, nullptr);
    } else if (name == "endtalk_btn") {
        if (sip) sip->HangupCall();
        ResetClock();
        ClearVideo();
        ShowView(View::Calling, nullptr);
        HideWindow();
        VoiceControl::DestroyCurrent();
    } else if (name == "accept_btn") {
        if (sip) sip->AnswerCall();
        // The null number leaves the talking text alone until the connected notice brings the
        // number.
        ShowView(View::Talking, nullptr);
        if (m_videoArea) m_videoArea->SetVisible(true);
    } else if (name == "speaker_btn") {
        ToggleMute(VolumeKind::Speaker);
    } else if (name == "voice_btn") {
        ToggleMute(VolumeKind::Microphone);
    } else if (name == "full_screen_btn") {
        EnterFullScreen();
    }
}

// Escape goes back one step at a time: out of full screen first, and on the next press to the
// close question. Return is claimed and does nothing.
LRESULT CVideoDialog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    bHandled = false;
    if (uMsg != WM_KEYDOWN) return 0;
    if (wParam == VK_RETURN) {
        bHandled = true;
    } else if (wParam == VK_ESCAPE) {
        VoiceControl::DestroyCurrent();
        if (IsFullScreen()) {
            LeaveFullScreen();
        } else {
            CloseConfirmation();
            bHandled = true;
        }
    }
    return 0;
}

LRESULT CVideoDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = false;
    switch (uMsg) {
        case WM_SERVICE_NOTICE: {
            auto* notice = reinterpret_cast<Notice*>(lParam);
            if (notice) {
                OnNotice(static_cast<int>(wParam), notice->code, notice->text);
                // The message owns a reference to the notice. It is released only after OnNotice,
                // which uses the notice's text by reference.
                notice->Release();
            }
            handled = true;
            return 0;
        }
        case WM_NCHITTEST:
            // In full screen no point counts as caption or border, so the window cannot be dragged
            // or resized by them.
            if (IsFullScreen()) {
                handled = true;
                return kHitNowhere;
            }
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command belong to the system and are masked off before
            // comparing: 0xF063 still counts as SC_CLOSE, 0xF060.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                // The main window keeps this window for every later call.
                handled = true;
                CloseConfirmation();
            } else if ((wParam & 0xFFF0) == kSysMinimize) {
                handled = true;
                Widget()->showMinimized();
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            OnDoubleClick();
            return 0;
        case WM_DESTROY:
            // No picture may reach the area once its widget goes.
            if (m_videoArea) m_videoArea->StopVideo();
            lumavo::ui::KillTimer(GetHWND(), kClockTimerId);
            VoiceControl::DestroyCurrent();
            m_notices.Unregister();
            return 0;
        default:
            return 0;
    }
}

// The release in HandleCustomMessage covers only notices that get there; discarded ones are passed
// on here for release.
void CVideoDialog::OnDiscardMessage(UINT uMsg, WPARAM, LPARAM lParam) {
    CWindowNotices::ReleaseDiscarded(uMsg, lParam);
}

}  // namespace veltro
