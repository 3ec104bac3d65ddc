/*
 * Wraps each button press in a depth count, which a list's RemoveAll checks to choose between
 * freeing rows at once and ReleaseItemsLater.
 */
#include "client/lists/ItemButtons.h"

#include <QLayout>
#include <cstdlib>

namespace lumavo::client {

void ForwardItemButton(ui::CControlUI* button, ui::CListContainerElementUI* row, ItemCallDepth& depth,
                       std::function<void()> call) {
    if (!button) return;
    // The handler keeps this pointer, so the counter must outlive the button.
    ItemCallDepth* counter = &depth;
    button->OnEvent += [row, counter, call = std::move(call)](ui::TEventUI& event) {
        if (event.Type != ui::UIEVENT_BUTTONDOWN) return true;
        counter->Enter();
        // The row goes first, so it is already selected when the delegate runs.
        if (row) row->DoEvent(event);
        call();
        counter->Leave();
        return true;
    };
}

void ReleaseItemsLater(std::vector<ui::CControlUI*>& items, ui::CContainerUI& container) {
    for (ui::CControlUI* item : items) {
        if (QLayout* layout = container.layout()) layout->removeWidget(item);
        item->hide();
        item->deleteLater();
    }
    items.clear();
}

int UserDataNumber(const ui::CControlUI& control) {
    return static_cast<int>(std::strtol(control.GetUserData().c_str(), nullptr, 10));
}

}  // namespace lumavo::client
