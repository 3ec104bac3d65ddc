// The remark-name editor ("UIRemarkDialog", "remark.xml"): saves a contact's remark name through
// the contact service; reports a save (1010) and its close (1009) to "UIMainFrame".
#pragma once

#include "biz/include/ServiceRecords.h"
#include "client/common/ServiceWindow.h"

namespace veltro {

class CRemark : public CServiceWindow {
public:
    explicit CRemark(ContactInfo contact) : m_contact(std::move(contact)) {}
    // Switches to another contact; false (nothing changed) for a record without id.
    bool SetContact(ContactInfo contact);
    // Puts a text into "remark_name".
    void SetRemarkText(const std::string& text) { SetText("remark_name", text); }
    void Notify(TNotifyUI& msg) override;

protected:
    const char* GetWindowClassName() const override { return "UIRemarkDialog"; }
    const char* SkinFile() const override { return "remark.xml"; }
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void SaveRemark();

    ContactInfo m_contact;
};

}  // namespace veltro
