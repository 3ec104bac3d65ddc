// Buttons inside list rows and tiles: a left press runs the owning list's delegate call, after the
// row element has seen the press (which selects the row). The kit's own processing of the press
// goes on afterwards, so a delegate that refills the list must not free the pressed row at once:
// the list counts the calls in progress (`ItemCallDepth`) and, while one runs, its RemoveAll
// hides the old rows and frees them once control is back in the event loop. GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/CListUI.h"

namespace lumavo::client {

class ItemCallDepth {
public:
    bool Inside() const { return m_depth > 0; }
    void Enter() { ++m_depth; }
    void Leave() { --m_depth; }

private:
    int m_depth = 0;
};

// `row` may be null (tiles). `call` runs on every left press of `button`.
void ForwardItemButton(ui::CControlUI* button, ui::CListContainerElementUI* row, ItemCallDepth& depth,
                       std::function<void()> call);

// Takes `items` out of their container's layout and sight and frees them later (deleteLater);
// `items` is left empty.
void ReleaseItemsLater(std::vector<ui::CControlUI*>& items, ui::CContainerUI& container);

// The decimal number in a control's user data (0 when it holds none).
int UserDataNumber(const ui::CControlUI& control);

}  // namespace lumavo::client
