/*
 * Works out the call window's rectangles, popup corner, texts and picture names from its arguments
 * and the header's constants alone. It keeps no state, so the window code can call it at any time
 * and apply the result itself.
 */
#include "client/call/CallWindowLayout.h"

namespace veltro {

using lumavo::ui::POINT;
using lumavo::ui::RECT;

CallWindowLayout NormalLayout() {
    return {{kCallWindowX, kCallWindowY, kCallWindowX + kCallWindowWidth, kCallWindowY + kCallWindowHeight},
            {0, kVideoAreaTop, kVideoAreaWidth, kVideoAreaTop + kVideoAreaHeight},
            true};
}

// On a 1920 x 1080 desktop the video runs from 0,30 to 1920,1080, leaving the top 30 rows
// uncovered.
CallWindowLayout FullScreenLayout(int desktopWidth, int desktopHeight) {
    return {{0, 0, desktopWidth, desktopHeight},
            {0, kVideoAreaTop, desktopWidth, desktopHeight},
            false};
}

// With the window at 200,200 and a button at 100,500 inside it, the microphone popup opens at
// 298,614 and the speaker's at 302,617.
POINT PopupOrigin(VolumeKind kind, POINT window, RECT button) {
    if (kind == VolumeKind::Microphone) return {window.x + button.left - 2, window.y + button.top - 86};
    return {window.x + button.left + 2, window.y + button.top - 83};
}

std::optional<std::string> CloseQuestion(int callState) {
    switch (callState) {
        case 1: return "您正在拨打号码，您确定退出么？";
        case 2: return "您当前有电话呼入，您确定退出么？";
        case 3: return "您当前正在通话中，您确定退出么";
        default: return std::nullopt;
    }
}

std::optional<std::string> SignalLevelImage(int code) {
    if (code < 1 || code > 5) return std::nullopt;
    return "file='ic_sign_level_" + std::to_string(code) + ".png'";
}

const char* MicrophoneImage(unsigned volume) { return volume != 0 ? "ic_mike_open.png" : "ic_mike_close.png"; }
const char* SpeakerImage(unsigned volume) { return volume != 0 ? "ic_voice_open.png" : "ic_voice_close.png"; }

}  // namespace veltro
