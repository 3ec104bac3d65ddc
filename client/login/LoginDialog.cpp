#include "client/login/LoginDialog.h"

#include "platform/ui/CControlUI.h"

namespace veltro {

void CLoginDialog::InitWindow() { PublishClass({}); }

void CLoginDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == "click" && msg.pSender->GetName() == "closebtn") PostQuitMessage(0);
}

}  // namespace veltro
