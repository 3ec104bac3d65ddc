/*
 * Posts a message with a code to this process's window of the named class, if there is one.
 */
#include "client/common/ChildEvents.h"

#include "platform/ui/CWindowWnd.h"

namespace veltro {

void PostToClass(const char* className, ui::UINT message, ui::WPARAM code) {
    if (ui::HWND window = ui::FindWindowInProcess(className)) ui::PostMessage(window, message, code, 0);
}

}  // namespace veltro
