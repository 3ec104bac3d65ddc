/*
 * Builds the contact list's two kinds of rows, group titles and contacts, and hangs each in the
 * node tree under its parent. AddNode picks the kind by the parent, builds the row from a skin
 * file, links it to its node by tag and hands both to InsertRow. The group text also decides the
 * look: only an exact match with kOfflineGroup greys a title or a contact. Contact buttons are
 * bound to the delegate while the row is built, before the list owns it.
 */
#include "client/lists/FriendsListUI.h"

#include "client/lists/RowControls.h"
#include "platform/ui/CDialogBuilder.h"

namespace lumavo::client {

namespace {

constexpr uint32_t kOnlineTitleColour = 0xFF4CC1EF;
constexpr uint32_t kGreyColour = 0xFFC6C6C6;
// A greyed call button shows its own icon faded over the grey.
constexpr const char* kGreyVideoButton = "file='ic_video_call.png' corner='2,1,2,1' fade='100'";
constexpr const char* kGreyIpButton = "file='ic_ip_call.png' corner='2,1,2,1' fade='100'";
constexpr const char* kGreyLogo = "file='ic_defult_logo.png' corner='2,1,2,1' fade='100'";

// Types other than 1 to 3 give an empty image text, which the caller sets like the others.
const char* DeviceIcon(int32_t deviceType) {
    switch (deviceType) {
        case 1: return "tuvik.png";
        case 2: return "phone.png";
        case 3: return "pc.png";
        default: return "";
    }
}

void SetAllBkColours(ui::CControlUI* control, uint32_t colour) {
    if (!control) return;
    control->SetBkColor(colour);
    control->SetBkColor2(colour);
    control->SetBkColor3(colour);
}

// Turning the mouse off keeps a greyed button from starting a call or opening a profile; null is
// accepted because a skin may lack the button.
void GreyOut(ui::CButtonUI* button, const char* image) {
    if (!button) return;
    button->SetBkColor(kGreyColour);
    button->SetMouseEnabled(false);
    SetButtonImages(button, image);
}

}  // namespace

FriendsListUI::FriendsListUI() : CTreeListUI("ListLabelElementUI") {}

ListTreeNode* FriendsListUI::AddNode(const ContactInfo* contact, const std::string& group, ListTreeNode* parent,
                                     int index) {
    if (!parent) parent = Root();
    auto node = std::make_unique<ListTreeNode>();
    // The root's level is -1, so a title gets 0 and a contact under it 1.
    node->level = parent->level + 1;
    node->text = group;
    ui::CListContainerElementUI* row = nullptr;
    // A title ignores `contact` and `index`. Under any other parent a null `contact` leaves `row`
    // null, and the node is freed on return.
    if (parent == Root()) {
        node->folder = true;
        row = BuildTitle(group);
    } else if (contact) {
        row = BuildContact(*contact, group, index);
    }
    if (!row) return nullptr;
    // The tag stays valid after the move below: moving the unique_ptr passes on ownership, but the
    // node keeps its address.
    row->SetTag(reinterpret_cast<uintptr_t>(node.get()));
    return InsertRow(std::move(node), parent, row);
}

ui::CListContainerElementUI* FriendsListUI::BuildTitle(const std::string& group) {
    ui::CDialogBuilder builder;
    auto* row = dynamic_cast<ui::CListContainerElementUI*>(builder.Create("friend_list_item_title.xml"));
    if (!row) return nullptr;
    if (ui::CControlUI* name = FindRowControl(row, "titlename")) name->SetText(group);
    // Every group name other than kOfflineGroup gets the online colour.
    SetAllBkColours(FindRowControl(row, "title"), group == kOfflineGroup ? kGreyColour : kOnlineTitleColour);
    return row;
}

ui::CListContainerElementUI* FriendsListUI::BuildContact(const ContactInfo& contact, const std::string& group,
                                                         int index) {
    ui::CDialogBuilder builder;
    auto* row = dynamic_cast<ui::CListContainerElementUI*>(
        builder.Create("friend_list_item_contect.xml", nullptr, nullptr, GetManager()));
    if (!row) return nullptr;
    auto* logo = FindRowControlAs<ui::CButtonUI>(row, "logo");
    auto* device = FindRowControlAs<ui::CButtonUI>(row, "device_btn");
    auto* video = FindRowControlAs<ui::CButtonUI>(row, "videoPhone_btn");
    auto* ipPhone = FindRowControlAs<ui::CButtonUI>(row, "ipPhone_btn");
    auto* remove = FindRowControlAs<ui::CButtonUI>(row, "delete_btn");
    if (remove) remove->SetMouseEnabled(false);

    if (group != kOfflineGroup) {
        if (device) {
            device->SetBkImage(DeviceIcon(contact.deviceType));
            SetButtonImages(device, DeviceIcon(contact.deviceType));
        }
        // An empty avatar text leaves the skin's picture in place. SetButtonImages accepts a null
        // logo, so no check is needed here.
        if (const std::string avatar = RowAvatarImage(contact.headUrl, contact.userId, false); !avatar.empty()) {
            SetButtonImages(logo, avatar);
        }
    } else {
        GreyOut(video, kGreyVideoButton);
        GreyOut(ipPhone, kGreyIpButton);
        // Without a picture URL the logo gets the greyed default; with one it gets the faded
        // avatar, or keeps the skin's picture if there is none. Either way it turns grey and
        // ignores the mouse.
        if (contact.headUrl.empty()) {
            GreyOut(logo, kGreyLogo);
            if (logo) logo->SetBkImage("setting_tabbtn_clicked.png");
        } else if (logo) {
            if (const std::string faded = RowAvatarImage(contact.headUrl, contact.userId, true); !faded.empty()) {
                SetButtonImages(logo, faded);
            }
            logo->SetBkColor(kGreyColour);
            logo->SetMouseEnabled(false);
        }
    }

    if (ui::CControlUI* nick = FindRowControl(row, "nickname")) {
        // The contact's name wins; the nickname stands in only when the name is empty.
        nick->SetText(contact.name.empty() ? contact.nickname : contact.name);
    }
    if (ui::CControlUI* text = FindRowControl(row, "description_text")) text->SetText(contact.keloNumber);
    if (ui::CControlUI* phone = FindRowControl(row, "phonenumber_text")) phone->SetText(contact.phone);
    // Hides the caption too, so that it does not stand beside an empty phone text.
    if (ui::CControlUI* caption = FindRowControl(row, "phonenumber_lb"); caption && contact.phone.empty()) {
        caption->SetVisible(false);
    }

    // Every button reports the row's index (never the node's address).
    const std::string number = std::to_string(index);
    using Slot = void (*)(IContactItemDelegate&, int);
    const std::pair<ui::CButtonUI*, Slot> buttons[] = {
        {logo, [](IContactItemDelegate& d, int i) { d.OnItemLogo(i); }},
        {video, [](IContactItemDelegate& d, int i) { d.OnItemVideoCall(i); }},
        {ipPhone, [](IContactItemDelegate& d, int i) { d.OnItemIpCall(i); }},
        {remove, [](IContactItemDelegate& d, int i) { d.OnItemDelete(i); }},
    };
    for (const auto& [button, slot] : buttons) {
        if (!button) continue;
        // The button's tag is taken by the row's address, so the index travels as decimal text: 12
        // becomes "12", and UserDataNumber turns it back into 12 on a press.
        button->SetUserData(number);
        button->SetTag(reinterpret_cast<uintptr_t>(row));
        // Init captures copy `button` and `slot`, because C++17 lambdas cannot capture structured
        // bindings by name.
        ForwardItemButton(button, row, CallDepth(), [this, button = button, slot = slot] {
            if (m_delegate) slot(*m_delegate, UserDataNumber(*button));
        });
    }
    return row;
}

}  // namespace lumavo::client
