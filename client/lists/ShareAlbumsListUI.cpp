/*
 * Shows a delete layer while the pointer is over its photo and reports presses on bound delete
 * buttons. A photo's user data names its layer, and the layer's user data marks whether the
 * pointer is inside it. DoEvent offers events to Hover first and passes on what Hover does not
 * take.
 */
#include "client/lists/ShareAlbumsListUI.h"

#include "client/lists/RowControls.h"
#include "platform/ui/CPaintManagerUI.h"

namespace lumavo::client {

namespace {

constexpr const char* kPhotoName = "displayUI";
constexpr const char* kMarkerOut = "deleteUI";
constexpr const char* kMarkerIn = "inDeleteUI";

bool IsDeleteLayer(const ui::CControlUI& control) {
    return control.GetUserData() == kMarkerOut || control.GetUserData() == kMarkerIn;
}

}  // namespace

void ShareAlbumsListUI::BindDeleteButton(ui::CControlUI* button) {
    if (!button) return;
    button->SetTag(reinterpret_cast<uintptr_t>(this));
    ForwardItemButton(button, nullptr, CallDepth(), [this, button] {
        if (m_delegate) m_delegate->OnItemDelete(UserDataNumber(*button));
    });
}

ui::CControlUI* ShareAlbumsListUI::FindNamed(const std::string& name) const {
    // The first match in tile order wins, so layer names must be unique across the tiles.
    for (int i = 0; i < GetCount(); ++i) {
        if (ui::CControlUI* found = FindRowControl(GetItemAt(i), name)) return found;
    }
    return nullptr;
}

ui::CControlUI* ShareAlbumsListUI::PhotoOfLayer(const ui::CControlUI& layer) const {
    for (int i = 0; i < GetCount(); ++i) {
        ui::CControlUI* photo = FindRowControl(GetItemAt(i), kPhotoName);
        // Photos share one name, so the link is followed backwards: a layer named "d3" belongs to
        // the photo whose user data is "d3".
        if (photo && photo->GetUserData() == layer.GetName()) return photo;
    }
    return nullptr;
}

bool ShareAlbumsListUI::Hover(ui::TEventUI& event) {
    ui::CControlUI* sender = event.pSender;
    if (!sender || (event.Type != ui::UIEVENT_MOUSEENTER && event.Type != ui::UIEVENT_MOUSELEAVE)) return false;
    const bool enter = event.Type == ui::UIEVENT_MOUSEENTER;
    if (sender->GetName() == kPhotoName && !sender->GetUserData().empty()) {
        ui::CControlUI* layer = FindNamed(sender->GetUserData());
        if (!layer) return true;
        if (enter) {
            layer->SetVisible(true);
        } else if (layer->GetUserData() != kMarkerIn) {
            layer->SetVisible(false);
            layer->SetUserData(kMarkerOut);
        }
        return true;
    }
    if (IsDeleteLayer(*sender)) {
        ui::CControlUI* photo = PhotoOfLayer(*sender);
        if (enter) {
            sender->SetUserData(kMarkerIn);
            // The photo ignores the mouse while the pointer is on its layer; leaving the layer
            // turns it on again.
            if (photo) photo->SetMouseEnabled(false);
        } else {
            // Back to "outside", so that leaving the photo later hides this layer again. The layer lies
            // on its photo: a pointer still over the photo keeps it shown.
            const bool onPhoto = photo && photo->underMouse();
            sender->SetVisible(onPhoto);
            sender->SetUserData(kMarkerOut);
            if (photo) photo->SetMouseEnabled(true);
        }
        return true;
    }
    return false;
}

void ShareAlbumsListUI::DoEvent(ui::TEventUI& event) {
    if (IsMouseEnabled() && Hover(event)) return;
    // A press on the control named "continue" notifies "add" and still goes on to the base class,
    // so normal press handling is kept.
    if (IsMouseEnabled() && event.Type == ui::UIEVENT_BUTTONDOWN && event.pSender &&
        event.pSender->GetName() == "continue" && GetManager()) {
        GetManager()->SendNotify(this, "add");
    }
    CTileListUI::DoEvent(event);
}

}  // namespace lumavo::client
