// The controls a dialog table needs beyond the kit's own: the dialog area (children placed at
// their `pos`), the group box and the automatic check box.
#pragma once

#include "platform/ui/CButtonUI.h"
#include "platform/ui/CContainerUI.h"

namespace lumavo::tools {

// Children keep the pixel rectangle they are given; no layout.
class CDialogAreaUI : public ui::CContainerUI {
public:
    CDialogAreaUI() : ui::CContainerUI(nullptr) {}
    const char* GetClass() const override { return "DialogAreaUI"; }
};

// A frame with its title in the top edge; it takes no mouse input.
class CGroupBoxUI : public ui::CControlUI {
public:
    CGroupBoxUI() { SetMouseEnabled(false); }
    const char* GetClass() const override { return "GroupBoxUI"; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A box that each click ticks or clears ("selected").
class CCheckBoxUI : public ui::COptionUI {
public:
    const char* GetClass() const override { return "CheckBoxUI"; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lumavo::tools
