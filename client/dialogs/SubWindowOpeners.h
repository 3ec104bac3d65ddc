// The main window's openers of the small windows (its rows of the sub-window table). Each takes
// the main window's registry pointer of its kind: when it is set, that window is brought to the
// top (and, for the remark editor, handed the new contact); otherwise the window is created,
// stored in the pointer, centred and shown, modally where marked. The main window clears a
// pointer on the window's close event (3129 with 1001, 1002, 1003, 1004, 1009, 11051); a modal
// opener also clears it when its loop returns with the window gone. GUI thread only.
#pragma once

#include <string>

#include "biz/include/ServiceRecords.h"
#include "platform/ui/CWindowWnd.h"

namespace veltro {

// Shows a hidden or minimised window normally and raises it.
void BringWindowToTop(lumavo::ui::CWindowWnd* window);

// "关于Lumavo", style 0x81, no owner, modal.
void OpenAboutBox(lumavo::ui::CWindowWnd*& slot);
// "退出确认", style 0x81, no owner, modal.
void OpenExitConfirm(lumavo::ui::CWindowWnd*& slot);
// "提醒", style 0x81, no owner, shown.
void OpenRechargeWindow(lumavo::ui::CWindowWnd*& slot);
// "充值", style 0x81, owned by the main window, modal; `text` is the reminder.
void OpenExpiredWindow(lumavo::ui::CWindowWnd*& slot, lumavo::ui::HWND mainWindow, const std::string& text);
// "活动", style 0x81, no owner, shown.
void OpenPromotionWindow(lumavo::ui::CWindowWnd*& slot, const ActivityInfo& activity);
// "修改备注姓名", style 0x81, owned by the main window, modal; an open editor takes the contact.
void OpenRemarkEditor(lumavo::ui::CWindowWnd*& slot, lumavo::ui::HWND mainWindow, const ContactInfo& contact);
// The invitation to the last dialled number (after a call refused with 403): mode 1, modal.
void OpenInvitationForLastCall();

}  // namespace veltro
