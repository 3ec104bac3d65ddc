// Text input: CEditUI (one line, on a QLineEdit) and CRichEditUI (several lines, plain text only).
// Typing and input-method commits send "textchanged"; Return sends "return"; focus changes send
// "setfocus" and "killfocus". Setting the text from code sends nothing. A one-line edit may carry a
// hint: drawn in its own colour while the edit is empty and without the focus, never part of the text.
// A read-only rich edit is drawn as plain text on the control's background.
#pragma once

#include "platform/ui/CControlUI.h"

class QLineEdit;
class QPlainTextEdit;

namespace lumavo::ui {

class CEditUI : public CControlUI {
public:
    CEditUI();
    const char* GetClass() const override { return "EditUI"; }
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    void SetPasswordMode(bool password);
    void SetMaxChar(int count);
    void SetReadOnly(bool readOnly);
    void SetTextColor(uint32_t colour);
    void SetHintText(const std::string& hint, uint32_t colour);
    const std::string& GetHintText() const { return m_hint; }
    // Whether the hint is what the edit shows now.
    bool ShowsHint() const;
    void SetAttribute(const std::string& name, const std::string& value) override;
    QLineEdit* Input() const { return m_input; }

private:
    void OnFocus(bool gained);

    QLineEdit* m_input;
    std::string m_hint;
};

class CRichEditUI : public CControlUI {
public:
    CRichEditUI();
    const char* GetClass() const override { return "RichEditUI"; }
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    void SetReadOnly(bool readOnly);
    void SetAttribute(const std::string& name, const std::string& value) override;
    QPlainTextEdit* Input() const { return m_input; }

private:
    QPlainTextEdit* m_input;
};

}  // namespace lumavo::ui
