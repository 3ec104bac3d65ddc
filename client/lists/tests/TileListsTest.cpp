/*
 * Checks the tile lists of the find-friends and album sharing windows: dragging and flicking,
 * column count, delete layers and button callbacks. Mouse events are built by MouseEvent and
 * mostly handed directly to a list's DoEvent, while the pointer position during a drag comes from
 * a function the test supplies and time from the fixture's manual clock. The fixture also listens
 * to the paint manager and keeps notices as text, so notifications and delegate calls can be
 * compared as lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/lists/FindFriendListUI.h"
#include "client/lists/ShareAlbumsListUI.h"
#include "client/lists/tests/ListHost.h"
#include "platform/ui/CButtonUI.h"

using namespace lumavo;
using namespace lumavo::client;
using lumavo::client::testing::ListHostTest;

namespace {

ui::TEventUI MouseEvent(int type, ui::CControlUI* sender, long y = 0) {
    ui::TEventUI event;
    event.Type = type;
    event.pSender = sender;
    event.ptMouse = ui::POINT{10, y};
    return event;
}

class TileListsTest : public ListHostTest, public ui::INotifyUI {
protected:
    void SetUp() override {
        // The base class creates the window and its controls, so the lookups below depend on it
        // running first.
        ListHostTest::SetUp();
        find = List<FindFriendListUI>("find_list");
        albums = List<ShareAlbumsListUI>("album_list");
        ASSERT_NE(find, nullptr);
        ASSERT_NE(albums, nullptr);
        window.pm.AddNotifier(this);
    }
    // Kept as "<type>:<sender name>", for example "add:album_list".
    void Notify(ui::TNotifyUI& msg) override { notices.push_back(msg.sType + ":" + msg.pSender->GetName()); }

    // `count` tiles of 50 by 80 pixels.
    void AddTiles(ui::CTileLayoutUI* list, int count) {
        for (int i = 0; i < count; ++i) {
            auto* tile = new ui::CVerticalLayoutUI();
            tile->SetFixedWidth(50);
            tile->SetFixedHeight(80);
            list->Add(tile);
        }
    }

    // A photo tile as the album window builds it: "displayUI" naming the layer "UI<i>".
    void AddPhotoTile(int index) {
        auto* tile = new ui::CVerticalLayoutUI();
        auto* photo = new ui::CControlUI();
        photo->SetName("displayUI");
        // The photo's user data and the layer's name must match, as this is how the list gets from
        // one to the other.
        photo->SetUserData("UI" + std::to_string(index));
        auto* layer = new ui::CContainerUI();
        layer->SetName("UI" + std::to_string(index));
        layer->SetUserData("deleteUI");
        tile->Add(photo);
        tile->Add(layer);
        layer->SetVisible(false);
        albums->Add(tile);
        photos.push_back(photo);
        layers.push_back(layer);
    }

    // The event is taken by value because DoEvent needs a modifiable one, which the temporaries
    // from MouseEvent can't bind to.
    void Send(ui::CTileLayoutUI* list, ui::TEventUI event) { list->DoEvent(event); }

    FindFriendListUI* find = nullptr;
    ShareAlbumsListUI* albums = nullptr;
    std::vector<ui::CControlUI*> photos, layers;
    std::vector<std::string> notices;
};

TEST_F(TileListsTest, PressAndReleaseInPlaceCausesNoMotion) {
    AddTiles(find, 40);
    find->resize(100, 200);
    // 300 lies away from both ends, so a stray motion either way would show.
    find->SetScrollPos(0, 300);
    Send(find, MouseEvent(ui::UIEVENT_BUTTONDOWN, find, 50));
    EXPECT_TRUE(find->IsCaptured());
    Send(find, MouseEvent(ui::UIEVENT_BUTTONUP, find, 50));
    EXPECT_FALSE(find->IsCaptured());
    EXPECT_TRUE(find->Kinetic().Idle());
    driver.Advance(500);
    EXPECT_EQ(find->GetScrollPos(), 300);
}

TEST_F(TileListsTest, DragFollowsThePointerAndAReleaseFlicks) {
    AddTiles(find, 40);
    find->resize(100, 200);
    find->SetScrollPos(0, 300);
    long pointerY = 50;
    // The drag samples this function on the timer, so changing pointerY moves the pointer without
    // any mouse event.
    find->SetPointerSource([&] { return ui::POINT{10, pointerY}; });
    Send(find, MouseEvent(ui::UIEVENT_BUTTONDOWN, find, 50));
    pointerY = 30;  // dragged 20 pixels up: the content follows
    driver.Advance(50);
    // The pointer went from 50 to 30, so the offset grows by 20 from 300.
    EXPECT_EQ(find->GetScrollPos(), 320);

    // Released 200 pixels below the last sample: delta 120, 50 steps, towards the top.
    Send(find, MouseEvent(ui::UIEVENT_BUTTONUP, find, 230));
    EXPECT_EQ(find->Kinetic().Delta(), 120);
    EXPECT_EQ(find->Kinetic().Total(), 50u);
    driver.Advance(50);
    EXPECT_EQ(find->GetScrollPos(), 320 - 115);  // truncate(0.9604 * 120)
    // The flick alone would travel about 1900 pixels, far more than the 205 left, so it must end
    // early at 0.
    driver.Advance(5000);
    EXPECT_EQ(find->GetScrollPos(), 0);
    EXPECT_TRUE(find->Kinetic().Idle());
}

TEST_F(TileListsTest, ColumnsFollowTheWidth) {
    find->SetColumns(3);
    find->SetPos(ui::RECT{0, 0, 400, 200});
    EXPECT_EQ(find->GetColumns(), 3);  // no tiles: unchanged
    AddTiles(find, 5);
    // 175 / 50 gives 3 whole columns; 30 / 50 gives 0, which is raised to 1 so that tiles still
    // have a column.
    find->SetPos(ui::RECT{0, 0, 175, 200});
    EXPECT_EQ(find->GetColumns(), 3);
    find->SetPos(ui::RECT{0, 0, 30, 200});
    EXPECT_EQ(find->GetColumns(), 1);
}

TEST_F(TileListsTest, DeleteLayerShowsWhileThePointerIsOverItsPhotoOrItself) {
    for (int i = 0; i < 3; ++i) AddPhotoTile(i);
    auto visible = [&] {
        std::string s;
        // isHidden reads the layer's own state; isVisible would also depend on its parents being
        // shown.
        for (ui::CControlUI* layer : layers) s += layer->isHidden() ? '-' : '+';
        return s;
    };
    Send(albums, MouseEvent(ui::UIEVENT_MOUSEENTER, photos[1]));
    EXPECT_EQ(visible(), "-+-");
    // Over the layer: the photo stops taking the pointer, leaving the photo keeps the layer.
    Send(albums, MouseEvent(ui::UIEVENT_MOUSEENTER, layers[1]));
    EXPECT_FALSE(photos[1]->IsMouseEnabled());
    Send(albums, MouseEvent(ui::UIEVENT_MOUSELEAVE, photos[1]));
    EXPECT_EQ(visible(), "-+-");
    Send(albums, MouseEvent(ui::UIEVENT_MOUSELEAVE, layers[1]));
    EXPECT_EQ(visible(), "---");
    EXPECT_TRUE(photos[1]->IsMouseEnabled());
    // Photo 2 then photo 0: each layer follows its own photo.
    Send(albums, MouseEvent(ui::UIEVENT_MOUSEENTER, photos[2]));
    Send(albums, MouseEvent(ui::UIEVENT_MOUSELEAVE, photos[2]));
    Send(albums, MouseEvent(ui::UIEVENT_MOUSEENTER, photos[0]));
    EXPECT_EQ(visible(), "+--");
    // This layer was never entered, so its marker still says the pointer is outside.
    EXPECT_EQ(layers[2]->GetUserData(), "deleteUI");
}

TEST_F(TileListsTest, ContinueTileAsksToAddAndButtonsReportTheirIndex) {
    auto* more = new ui::CButtonUI();
    more->SetName("continue");
    albums->Add(more);
    // The notice names the list as its sender, not the tile that was pressed.
    Send(albums, MouseEvent(ui::UIEVENT_BUTTONDOWN, more, 5));
    EXPECT_EQ(notices, (std::vector<std::string>{"add:album_list"}));

    struct Recorder : IShareAlbumsItemDelegate, IFindFriendsItemDelegate {
        std::vector<std::string> calls;
        void OnItemDelete(int i) override { calls.push_back("delete:" + std::to_string(i)); }
        void OnItemLogo(int i) override { calls.push_back("logo:" + std::to_string(i)); }
        void OnItemAdd(int i) override { calls.push_back("add:" + std::to_string(i)); }
    } recorder;
    auto* remove = new ui::CButtonUI();
    remove->SetUserData("4");
    albums->Add(remove);
    albums->BindDeleteButton(remove);
    auto* logo = new ui::CButtonUI();
    auto* add = new ui::CButtonUI();
    logo->SetUserData("7");
    add->SetUserData("8");
    find->Add(logo);
    find->Add(add);
    find->BindLogoButton(logo);
    find->BindAddButton(add);
    // The delegates are set after the buttons were bound, so a press has to look the delegate up
    // at that moment.
    albums->SetItemDelegate(&recorder);
    find->SetItemDelegate(&recorder);
    for (ui::CControlUI* button : {static_cast<ui::CControlUI*>(remove), static_cast<ui::CControlUI*>(logo),
                                   static_cast<ui::CControlUI*>(add)}) {
        ui::TEventUI press = MouseEvent(ui::UIEVENT_BUTTONDOWN, button);
        button->Event(press);
    }
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"delete:4", "logo:7", "add:8"}));
}

TEST_F(TileListsTest, ListWithMouseOffHandsEventsToItsParent) {
    AddTiles(find, 4);
    // The event still reaches DoEvent, so the list itself must pass it on without capturing the
    // pointer or starting a motion.
    find->SetMouseEnabled(false);
    Send(find, MouseEvent(ui::UIEVENT_BUTTONDOWN, find, 5));
    EXPECT_FALSE(find->IsCaptured());
    Send(find, MouseEvent(ui::UIEVENT_SCROLLWHEEL, find));
    EXPECT_TRUE(find->Kinetic().Idle());
}

}  // namespace
