// Ulmar's dialog 102, "日志上传 - SIP SDK", on the window kit. "发送" (also Enter) takes the
// description, hides the dialog, writes the description and posts WM_UPLOAD_LOGS, whose handler
// runs the upload and closes the dialog as accepted; "不发送", Escape and the close box cancel.
#pragma once

#include <optional>

#include "tools/dialog/ResourceDialog.h"
#include "tools/logs/UlmarCore.h"

namespace lumavo::ulmar {

inline constexpr ui::UINT WM_UPLOAD_LOGS = 11057;
inline constexpr int IDC_DESCRIPTION = 1000;

tools::DialogTemplate UlmarDialogTemplate();

class CUlmarDlg : public tools::CResourceDialog {
public:
    // `pause` null: the run's pauses end on SIGINT/SIGTERM (SignalStop, set up for the run).
    CUlmarDlg(CUlmarCore& core, IUploadPause* pause = nullptr, HttpUploadOptions options = {});

    // The upload's outcome; empty when cancelled or not yet run.
    const std::optional<UploadLogsResult>& Result() const { return m_result; }

protected:
    void OnCommand(int id) override;
    bool OnUserMessage(ui::UINT uMsg, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    CUlmarCore& m_core;
    IUploadPause* m_pause;
    HttpUploadOptions m_options;
    bool m_sending = false;
    std::optional<UploadLogsResult> m_result;
};

}  // namespace lumavo::ulmar
