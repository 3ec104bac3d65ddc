#include "tools/logs/UlmarDlg.h"

#include "tools/logs/SignalStop.h"

namespace lumavo::ulmar {

using tools::DialogItemKind;

tools::DialogTemplate UlmarDialogTemplate() {
    return {"日志上传 - SIP SDK", 9, 222, 119,
            {
                {ui::IDOK, DialogItemKind::DefaultButton, "发送", 91, 99, 50, 16},
                {ui::IDCANCEL, DialogItemKind::Button, "不发送", 163, 99, 50, 16},
                {0, DialogItemKind::GroupBox, "提供更多建议和信息：", 3, 23, 214, 72},
                {0, DialogItemKind::Static, "请协助将日志文件发送给我们，帮助我们解决问题和改善本软件。", 9,
                 7, 204, 13},
                {IDC_DESCRIPTION, DialogItemKind::Edit, "", 13, 38, 194, 52},
            }};
}

CUlmarDlg::CUlmarDlg(CUlmarCore& core, IUploadPause* pause, HttpUploadOptions options)
    : CResourceDialog(UlmarDialogTemplate(), "UlmarDlg"),
      m_core(core),
      m_pause(pause),
      m_options(std::move(options)) {}

void CUlmarDlg::OnCommand(int id) {
    if (id == ui::IDCANCEL) {
        Close(ui::IDCANCEL);
        return;
    }
    if (id != ui::IDOK || m_sending) return;
    m_sending = true;
    m_core.SetDescription(ItemText(IDC_DESCRIPTION));
    ShowWindow(false);
    m_core.WriteUserDescribe();
    PostMessage(WM_UPLOAD_LOGS);
}

bool CUlmarDlg::OnUserMessage(ui::UINT uMsg, ui::WPARAM, ui::LPARAM) {
    if (uMsg != WM_UPLOAD_LOGS) return false;
    if (m_pause) {
        m_result = m_core.UploadLogs(*m_pause, m_options);
    } else {
        SignalStop stop;
        HttpUploadOptions options = m_options;
        options.stop = &stop.Flag();
        m_result = m_core.UploadLogs(stop, options);
    }
    Close(ui::IDOK);
    return true;
}

}  // namespace lumavo::ulmar
