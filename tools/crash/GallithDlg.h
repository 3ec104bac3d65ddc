// Gallith's dialogs on the window kit. Crash report 102, "错误报告-Lumavo": "发送" (also Enter
// outside the description box) hides it and posts WM_SEND_CRASH_REPORT, whose handler sends
// the report (restarting the client when box 1002 is ticked) and closes it as accepted;
// "不发送", Escape and the close box restart the client when ticked and cancel. Feedback 104,
// "用户反馈-Lumavo": "提交" hides it and posts WM_SEND_FEEDBACK; "取消", Escape and the close box
// cancel; it never restarts the client.
#pragma once

#include <optional>

#include "tools/crash/GallithCore.h"
#include "tools/dialog/ResourceDialog.h"

namespace lumavo::gallith {

inline constexpr ui::UINT WM_SEND_CRASH_REPORT = 11057;
inline constexpr ui::UINT WM_SEND_FEEDBACK = 11058;
inline constexpr int IDC_CRASH_DESCRIPTION = 1000;
inline constexpr int IDC_RESTART = 1002;
inline constexpr int IDC_SUBMIT = 1001;
inline constexpr int IDC_FEEDBACK_CANCEL = 1002;
inline constexpr int IDC_FEEDBACK_DESCRIPTION = 1003;

tools::DialogTemplate CrashReportTemplate();
tools::DialogTemplate FeedbackTemplate();

// The part both dialogs share: one send, hidden, through a posted message.
class CReportDialog : public tools::CResourceDialog {
public:
    const std::optional<ReportResult>& Result() const { return m_result; }

protected:
    CReportDialog(tools::DialogTemplate dialog, std::string className, CGallithCore& core,
                  ui::UINT sendMessage);
    // Hides the dialog and posts the send message, once.
    void StartSending(int descriptionId);
    virtual ReportResult Send(const std::string& description) = 0;
    bool OnUserMessage(ui::UINT uMsg, ui::WPARAM wParam, ui::LPARAM lParam) override;

    CGallithCore& m_core;

private:
    ui::UINT m_sendMessage;
    bool m_sending = false;
    std::string m_description;
    std::optional<ReportResult> m_result;
};

class CGallithDlg : public CReportDialog {
public:
    explicit CGallithDlg(CGallithCore& core);

protected:
    void OnCommand(int id) override;
    void OnCancel() override;
    ReportResult Send(const std::string& description) override;

private:
    bool m_restart = true;
};

class CBugCommitDlg : public CReportDialog {
public:
    explicit CBugCommitDlg(CGallithCore& core);

protected:
    void OnCommand(int id) override;
    ReportResult Send(const std::string& description) override;
};

}  // namespace lumavo::gallith
