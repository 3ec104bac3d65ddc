// An owner waiting for a modal window of its own (a dialog's ShowModal, a box, a file dialog), as
// Win32 disables the owner: IsWindowEnabled reads false while one runs, and when the last one ends
// the owner is brought to the front with the focus. Blocking the input itself is Qt's window
// modality of the modal window. GUI thread only.
#pragma once

#include "platform/ui/UiTypes.h"

class QWidget;

namespace lumavo::ui {

class OwnerBlock {
public:
    // A null or stale owner is not blocked.
    explicit OwnerBlock(HWND owner);
    ~OwnerBlock();
    OwnerBlock(const OwnerBlock&) = delete;
    OwnerBlock& operator=(const OwnerBlock&) = delete;

    static bool Blocked(HWND window);
    // A window manager may activate a blocked window (a click on it, or its owner's activation):
    // as Win32 has it, the modal window over it takes the activation, so its keys reach it.
    static void PassActivation(QWidget* activated);

private:
    HWND m_owner;
};

}  // namespace lumavo::ui
