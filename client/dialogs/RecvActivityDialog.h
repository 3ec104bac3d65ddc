// The promotion window ("UIRecvActivityDialog", "recv_activity.xml"): claims one promotion and
// closes with the result. Reports its close (1003).
#pragma once

#include "biz/include/ServiceRecords.h"
#include "client/common/NoticeSubscription.h"
#include "client/common/ServiceWindow.h"

namespace veltro {

class CRecvActivityDialog : public CServiceWindow {
public:
    explicit CRecvActivityDialog(const ActivityInfo& activity) : m_activity(activity) {}
    void Notify(TNotifyUI& msg) override;

protected:
    const char* GetWindowClassName() const override { return "UIRecvActivityDialog"; }
    const char* SkinFile() const override { return "recv_activity.xml"; }
    void InitWindow() override;
    void OnNotice(int type, const Notice& notice) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    ActivityInfo m_activity;
    NoticeSubscription m_notices;
};

}  // namespace veltro
