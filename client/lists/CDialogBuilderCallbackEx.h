// The builder callback of the client's skins: makes the client's own list controls by their skin
// class name (exact, case-sensitive); any other name gives null so the kit makes its own.
#pragma once

#include "platform/ui/CDialogBuilder.h"

namespace lumavo::client {

class CDialogBuilderCallbackEx : public ui::IDialogBuilderCallback {
public:
    ui::CControlUI* CreateControl(const char* pstrClass) override;
};

}  // namespace lumavo::client
