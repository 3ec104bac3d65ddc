// The call window's fixed geometry: normal size, video area, full screen from the desktop's
// size, and where the volume popup opens beside its button.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/UiTypes.h"

namespace veltro {

inline constexpr int kCallWindowX = 200;
inline constexpr int kCallWindowY = 200;
inline constexpr int kCallWindowWidth = 640;
inline constexpr int kCallWindowHeight = 550;
inline constexpr int kVideoAreaTop = 30;
inline constexpr int kVideoAreaWidth = 640;
inline constexpr int kVideoAreaHeight = 480;

struct CallWindowLayout {
    lumavo::ui::RECT window;     // left, top, right, bottom
    lumavo::ui::RECT videoArea;  // inside the window
    bool chromeVisible = true;   // "minbtn", "closebtn", "talkingtime_text", "netstatus_btn"
};

CallWindowLayout NormalLayout();
CallWindowLayout FullScreenLayout(int desktopWidth, int desktopHeight);

enum class VolumeKind { Microphone = 1, Speaker = 2 };

// The popup's top-left corner in screen coordinates from the window's corner and the button's
// position inside the window.
lumavo::ui::POINT PopupOrigin(VolumeKind kind, lumavo::ui::POINT window, lumavo::ui::RECT button);

// The close confirmation's question for a call state (1 to 3); none for the others.
std::optional<std::string> CloseQuestion(int callState);

// The signal picture of a network-stage code 1 to 5; none for other codes.
std::optional<std::string> SignalLevelImage(int code);

// The buttons' pictures for a volume.
const char* MicrophoneImage(unsigned volume);
const char* SpeakerImage(unsigned volume);

}  // namespace veltro
