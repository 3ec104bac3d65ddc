/*
 * Finds controls inside built rows by name and sets button pictures, accepting null throughout.
 */
#include "client/lists/RowControls.h"

namespace lumavo::client {

ui::CControlUI* FindRowControl(ui::CControlUI* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->GetName() == name) return root;
    // Depth first in child order, so the earliest match wins; children that are not controls are
    // skipped with their subtrees.
    for (QObject* child : root->children()) {
        if (auto* control = dynamic_cast<ui::CControlUI*>(child)) {
            if (ui::CControlUI* found = FindRowControl(control, name)) return found;
        }
    }
    return nullptr;
}

void SetButtonImages(ui::CButtonUI* button, const std::string& image) {
    if (!button) return;
    button->SetNormalImage(image);
    button->SetHotImage(image);
    button->SetPushedImage(image);
}

}  // namespace lumavo::client
