// The about box ("UIAboutDialog", "about.xml"): the program's version from its version note, and
// two buttons that open the product web site. Reports its close (1001) to "UIMainFrame".
#pragma once

#include "client/common/ServiceWindow.h"

namespace veltro {

class CAboutDialog : public CServiceWindow {
public:
    void Notify(TNotifyUI& msg) override;

protected:
    const char* GetWindowClassName() const override { return "UIAboutDialog"; }
    const char* SkinFile() const override { return "about.xml"; }
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;
};

// "Lumavo,版本:%d.%d.%d.%d" of the four parts of a file version.
std::string FormatAboutVersion(const uint16_t version[4]);

}  // namespace veltro
