// A dialog of a table (DialogTemplate) on the window kit: the skin is made from the table, the
// controls are found by their ids. Enter acts on the default button unless a multi-line box has
// the focus (it takes the Return key itself); Escape and the close box cancel. Derived dialogs
// answer the buttons in OnCommand and their own posted messages in OnUserMessage. GUI thread.
#pragma once

#include <string>

#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/CDialogBuilder.h"
#include "tools/dialog/DialogTemplate.h"

namespace lumavo::tools {

class CResourceDialog : public ui::CWindowWnd,
                        public ui::INotifyUI,
                        public ui::IDialogBuilderCallback {
public:
    CResourceDialog(DialogTemplate dialog, std::string className);

    // Creates the dialog, centres it and runs it modally; the code given to Close.
    ui::UINT DoModal();
    // The same as a program's main window: the kit's message loop runs until the dialog ends
    // (a test driver started with LUMAVO_UI_DRIVER serves there).
    ui::UINT RunAsProgram();

    ui::CControlUI* Item(int id) const;
    std::string ItemText(int id) const;
    bool IsChecked(int id) const;
    const DialogTemplate& Template() const { return m_template; }
    // The skin made from the table (for inspection).
    const std::string& Skin() const { return m_skin; }

    void Notify(ui::TNotifyUI& msg) override;
    ui::CControlUI* CreateControl(const char* pstrClass) override;

protected:
    // A button's click, or Enter on the default button.
    virtual void OnCommand(int id) = 0;
    // Escape and the close box.
    virtual void OnCancel() { Close(ui::IDCANCEL); }
    // A message of WM_USER and above; true when handled.
    virtual bool OnUserMessage(ui::UINT uMsg, ui::WPARAM wParam, ui::LPARAM lParam);

    const char* GetWindowClassName() const override { return m_className.c_str(); }
    ui::LRESULT HandleMessage(ui::UINT uMsg, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    void BuildFromTable();
    int DefaultButton() const;
    bool MultiLineHasFocus() const;

    DialogTemplate m_template;
    std::string m_className;
    std::string m_skin;
    ui::CPaintManagerUI m_pm;
    ui::UINT m_closeCode = ui::IDCANCEL;
    bool m_quitOnDestroy = false;
};

}  // namespace lumavo::tools
