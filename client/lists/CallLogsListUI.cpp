/*
 * Builds one row per call record from a skin file, fills its texts and pictures, and binds its
 * buttons to the delegate. The index lives in the row's tag, and each button's tag holds the row's
 * address. InsertRow then puts row and node directly under the root, so the tree stays one level
 * deep.
 */
#include "client/lists/CallLogsListUI.h"

#include <cstdio>
#include <ctime>

#include "client/lists/RowControls.h"
#include "platform/ui/CDialogBuilder.h"

namespace lumavo::client {

CallLogsListUI::CallLogsListUI() : CTreeListUI("ListContainerElementUI") {}

std::string CallLogsListUI::ShownName(const CallLogInfo& record) {
    if (record.name.empty() && record.nickname.empty()) return record.number;
    // Name "100" with number "100" falls through to the nickname; if that is empty too, the empty
    // result tells AddNode to show the number once and hide the number line.
    if (!record.name.empty() && record.name != record.number) return record.name;
    return record.nickname;
}

std::string CallLogsListUI::ShownTime(int32_t startTime) {
    const time_t when = static_cast<time_t>(startTime);
    struct tm local {};
    if (!localtime_r(&when, &local)) return {};
    char text[64];
    // tm_mon counts from 0, hence the + 1: 5 March, 09:07:02 local time gives "3月5日 09:07:02".
    std::snprintf(text, sizeof text, "%d月%d日 %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return text;
}

ListTreeNode* CallLogsListUI::AddNode(const CallLogInfo& record, int index) {
    auto node = std::make_unique<ListTreeNode>();
    node->level = 0;
    ui::CDialogBuilder builder;
    auto* row = dynamic_cast<ui::CListContainerElementUI*>(
        builder.Create("calllog_list_item_contect.xml", nullptr, nullptr, GetManager()));
    // A skin that fails to load, or whose top element is no list container, ends here before
    // anything enters the list.
    if (!row) return nullptr;

    auto* logo = FindRowControlAs<ui::CButtonUI>(row, "logo");
    if (const std::string avatar = RowAvatarImage(record.headUrl, record.userId, false); !avatar.empty()) {
        SetButtonImages(logo, avatar);
    }
    ui::CControlUI* numberLine = FindRowControl(row, "description_text");
    if (numberLine) numberLine->SetText(record.number);
    std::string name = ShownName(record);
    if (name.empty()) {
        // A name that is only the number and no nickname: the number once, on the name line.
        name = record.number;
        if (numberLine) numberLine->SetVisible(false);
    }
    if (ui::CControlUI* nick = FindRowControl(row, "nickname")) nick->SetText(name);
    if (ui::CControlUI* time = FindRowControl(row, "time_lb")) time->SetText(ShownTime(record.startTime));
    if (ui::CControlUI* phone = FindRowControl(row, "phonenumber_text")) phone->SetText("");
    if (auto* status = FindRowControlAs<ui::CButtonUI>(row, "callstatus_btn")) {
        status->SetNormalImage(record.callType != 0 ? "ic_callin_connected.png" : "ic_callout_connected.png");
    }

    row->SetTag(static_cast<uintptr_t>(index));
    using Slot = void (*)(ICallLogItemDelegate&, int);
    const std::pair<const char*, Slot> buttons[] = {
        {"logo", [](ICallLogItemDelegate& d, int i) { d.OnItemLogo(i); }},
        {"videoPhone_btn", [](ICallLogItemDelegate& d, int i) { d.OnItemVideoCall(i); }},
        {"ipPhone_btn", [](ICallLogItemDelegate& d, int i) { d.OnItemIpCall(i); }},
        {"delete_btn", [](ICallLogItemDelegate& d, int i) { d.OnItemDelete(i); }},
    };
    for (const auto& [name, slot] : buttons) {
        ui::CControlUI* button = FindRowControl(row, name);
        if (!button) continue;
        button->SetTag(reinterpret_cast<uintptr_t>(row));
        // The index is read from the row's tag at press time, so changing the tag renumbers the
        // row without binding again. The delegate is also looked up then, and a press without one
        // does nothing here.
        ForwardItemButton(button, row, CallDepth(), [this, row, slot = slot] {
            if (m_delegate) slot(*m_delegate, static_cast<int>(row->GetTag()));
        });
    }
    return InsertRow(std::move(node), Root(), row);
}

}  // namespace lumavo::client
