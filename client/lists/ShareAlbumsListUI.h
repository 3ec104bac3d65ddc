// The photo tiles of the album sharing window ("ShareAlbumsList" in the skins). Each photo tile has
// a photo control "displayUI" whose user data names the tile's delete layer, and the delete layer,
// whose user data is its marker: "deleteUI" (pointer outside) or "inDeleteUI" (pointer inside).
// A tile's delete layer is visible while the pointer is over that tile's photo or over the layer.
// A press on the "continue" tile sends "add" from the list. Delete buttons bound here report the
// index in their user data to the window's IShareAlbumsItemDelegate. GUI thread only.
#pragma once

#include "client/lists/CTileListUI.h"
#include "client/lists/ItemDelegates.h"

namespace lumavo::client {

class ShareAlbumsListUI : public CTileListUI {
public:
    const char* GetClass() const override { return "ShareAlbumsListUI"; }

    void SetItemDelegate(IShareAlbumsItemDelegate* delegate) { m_delegate = delegate; }
    IShareAlbumsItemDelegate* GetItemDelegate() const { return m_delegate; }
    void BindDeleteButton(ui::CControlUI* button);

    void DoEvent(ui::TEventUI& event) override;

private:
    ui::CControlUI* FindNamed(const std::string& name) const;
    ui::CControlUI* PhotoOfLayer(const ui::CControlUI& layer) const;
    bool Hover(ui::TEventUI& event);

    IShareAlbumsItemDelegate* m_delegate = nullptr;
};

}  // namespace lumavo::client
