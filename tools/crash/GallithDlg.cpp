/*
 * Lays out the two report dialogs and turns their buttons into calls on CGallithCore. A send
 * button leads through OnCommand to StartSending, which keeps the text, hides the window and posts
 * a message; OnUserMessage then calls the dialog's own Send and closes. Cancelling skips that path
 * and leaves Result empty.
 */
#include "tools/crash/GallithDlg.h"

namespace lumavo::gallith {

using tools::DialogItemKind;

// Items with id 0 are labels and frames that no handler looks up. The trailing `true` makes the
// restart box start ticked.
tools::DialogTemplate CrashReportTemplate() {
    return {"错误报告-Lumavo", 10, 235, 120,
            {
                {ui::IDOK, DialogItemKind::DefaultButton, "发送", 113, 96, 50, 17},
                {ui::IDCANCEL, DialogItemKind::Button, "不发送", 178, 96, 50, 17},
                {0, DialogItemKind::Static, "请将本错误报告发送给我们，帮助我们解决该问题和改善本软件。", 7, 11,
                 216, 8},
                {0, DialogItemKind::GroupBox, "提供更多关于所出现问题的信息（建议）", 7, 29, 221, 62},
                {IDC_CRASH_DESCRIPTION, DialogItemKind::MultiLineEdit, "", 16, 46, 201, 33},
                {IDC_RESTART, DialogItemKind::CheckBox, "重新启动Lumavo", 7, 103, 68, 10, true},
            }};
}

// The buttons have ids of their own here instead of IDOK and IDCANCEL, so OnCommand must map them.
// 1002 is the cancel button in this dialog but the restart box in the other.
tools::DialogTemplate FeedbackTemplate() {
    return {"用户反馈-Lumavo", 10, 235, 120,
            {
                {IDC_SUBMIT, DialogItemKind::DefaultButton, "提交", 113, 98, 50, 17},
                {IDC_FEEDBACK_CANCEL, DialogItemKind::Button, "取消", 182, 98, 50, 17},
                {0, DialogItemKind::StaticCentred, "请将发现的问题发送给我们，帮助我们解决该问题和改善本软件", 4,
                 11, 213, 8},
                {0, DialogItemKind::GroupBox, "请您详细的描述所出现问题（建议）", 7, 29, 225, 65},
                {IDC_FEEDBACK_DESCRIPTION, DialogItemKind::MultiLineEdit, "", 16, 46, 207, 41},
            }};
}

CReportDialog::CReportDialog(tools::DialogTemplate dialog, std::string className, CGallithCore& core,
                             ui::UINT sendMessage)
    : CResourceDialog(std::move(dialog), std::move(className)), m_core(core), m_sendMessage(sendMessage) {}

void CReportDialog::StartSending(int descriptionId) {
    // Never reset, so a second click before the message is handled does nothing and one dialog
    // object sends at most once.
    if (m_sending) return;
    m_sending = true;
    m_description = ItemText(descriptionId);
    ShowWindow(false);
    // Posting lets the button handler return before Send, which blocks during the upload.
    PostMessage(m_sendMessage);
}

bool CReportDialog::OnUserMessage(ui::UINT uMsg, ui::WPARAM, ui::LPARAM) {
    if (uMsg != m_sendMessage) return false;
    // Stored before Close, so the result is there once the modal loop has ended.
    m_result = Send(m_description);
    Close(ui::IDOK);
    return true;
}

CGallithDlg::CGallithDlg(CGallithCore& core)
    : CReportDialog(CrashReportTemplate(), "GallithDlg", core, WM_SEND_CRASH_REPORT) {}

void CGallithDlg::OnCommand(int id) {
    if (id == ui::IDOK) {
        // Kept now because Send runs later, from the posted message.
        m_restart = IsChecked(IDC_RESTART);
        StartSending(IDC_CRASH_DESCRIPTION);
    } else if (id == ui::IDCANCEL) {
        OnCancel();
    }
}

void CGallithDlg::OnCancel() {
    // Reads the box itself, since m_restart is only updated on the send path.
    m_core.CancelCrashReport(IsChecked(IDC_RESTART));
    Close(ui::IDCANCEL);
}

ReportResult CGallithDlg::Send(const std::string& description) {
    return m_core.SendCrashReport(description, m_restart);
}

CBugCommitDlg::CBugCommitDlg(CGallithCore& core)
    : CReportDialog(FeedbackTemplate(), "BugCommitDlg", core, WM_SEND_FEEDBACK) {}

void CBugCommitDlg::OnCommand(int id) {
    if (id == IDC_SUBMIT) {
        StartSending(IDC_FEEDBACK_DESCRIPTION);
    } else if (id == IDC_FEEDBACK_CANCEL) {
        Close(ui::IDCANCEL);
    }
}

ReportResult CBugCommitDlg::Send(const std::string& description) {
    return m_core.SendFeedback(description);
}

}  // namespace lumavo::gallith
