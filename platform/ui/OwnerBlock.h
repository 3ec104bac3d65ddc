// An owner waiting for a modal window of its own (a dialog's ShowModal, a box, a file dialog), as
// Win32 disables the owner: IsWindowEnabled reads false while one runs, the owner (its widget and
// the widgets inside it) takes no input from the user -- no clicks, moves, wheel, keys or close by
// the window manager -- and when the last one ends it is brought to the front with the focus.
// Nothing is hidden or shown for it, so a window made modal while shown stays mapped. GUI thread only.
#pragma once

#include "platform/ui/UiTypes.h"

class QWidget;

namespace lumavo::ui {

class OwnerBlock {
public:
    // `modal`: the kit window the owner waits for (null for Qt's own dialogs, which are modal to
    // Qt). A null or stale owner is not blocked.
    explicit OwnerBlock(HWND owner, QWidget* modal = nullptr);
    ~OwnerBlock();
    OwnerBlock(const OwnerBlock&) = delete;
    OwnerBlock& operator=(const OwnerBlock&) = delete;

    static bool Blocked(HWND window);
    // A window manager may activate a blocked window (a click on it, or its owner's activation):
    // as Win32 has it, the innermost modal window over it takes the activation, so its keys reach it.
    static void PassActivation(QWidget* activated);

private:
    HWND m_owner;
};

}  // namespace lumavo::ui
