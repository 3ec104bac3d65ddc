// The call-log list of the main window ("CallLogsList" in the skins): one row per record, directly
// under the root. The row's buttons report the row's index to the window's ICallLogItemDelegate.
// Refuses list-container elements from outside. GUI thread only.
#pragma once

#include <string>

#include "biz/include/ICallLogService.h"
#include "client/lists/CTreeListUI.h"
#include "client/lists/ItemDelegates.h"

namespace lumavo::client {

class CallLogsListUI : public CTreeListUI {
public:
    CallLogsListUI();
    const char* GetClass() const override { return "CallLogsListUI"; }

    void SetItemDelegate(ICallLogItemDelegate* delegate) { m_delegate = delegate; }
    ICallLogItemDelegate* GetItemDelegate() const { return m_delegate; }

    // A row for `record`; null when the row could not be built or was refused.
    ListTreeNode* AddNode(const CallLogInfo& record, int index);

    // The name for a record (empty for a name equal to the number without a nickname: the row then
    // shows the number on the name line alone), and its start time as the row shows it (local time).
    static std::string ShownName(const CallLogInfo& record);
    static std::string ShownTime(int32_t startTime);

private:
    ICallLogItemDelegate* m_delegate = nullptr;
};

}  // namespace lumavo::client
