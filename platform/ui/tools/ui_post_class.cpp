// Another process of the user talking to a published window: finds the class and posts a message
// or a show request. Prints "found" or "not found", then "posted 1" or "posted 0".
//   ui_post_class <class> <message> [wParam] [lParam]
//   ui_post_class <class> show
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/CWindowWnd.h"
#include "platform/ui/ClassPublisher.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const lumavo::ui::HWND window = lumavo::ui::FindWindow(argv[1]);
    std::printf("%s\n", window ? "found" : "not found");
    if (!window) return 1;
    bool posted = false;
    if (std::string(argv[2]) == "show") {
        // The single-instance step: show the other instance normally and bring it to the front.
        posted = lumavo::ui::ShowWindow(window, lumavo::ui::SW_SHOWNORMAL) &&
                 lumavo::ui::SetForegroundWindow(window);
    } else {
        const auto message = static_cast<lumavo::ui::UINT>(std::strtoul(argv[2], nullptr, 0));
        const auto wParam = argc > 3 ? static_cast<lumavo::ui::WPARAM>(std::strtoull(argv[3], nullptr, 0)) : 0;
        const auto lParam = argc > 4 ? static_cast<lumavo::ui::LPARAM>(std::strtoll(argv[4], nullptr, 0)) : 0;
        posted = lumavo::ui::PostMessage(window, message, wParam, lParam);
    }
    std::printf("posted %d\n", posted ? 1 : 0);
    return posted ? 0 : 1;
}
