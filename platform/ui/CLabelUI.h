// Text controls: CLabelUI (one line, left and centred vertically) and CTextUI (wrapped). The text
// is always plain; the show-HTML flag is kept for the skins but never turns a text into markup.
#pragma once

#include "platform/ui/CControlUI.h"

namespace lumavo::ui {

class CLabelUI : public CControlUI {
public:
    const char* GetClass() const override { return "LabelUI"; }
    void SetShowHtml(bool show) { m_showHtml = show; }
    bool IsShowHtml() const { return m_showHtml; }
    void SetAttribute(const std::string& name, const std::string& value) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual int TextFlags() const;
    // The skin's horizontal alignment (Qt flags), 0 when it gives none.
    int SkinAlign() const { return m_align; }

private:
    bool m_showHtml = false;
    int m_align = 0;  // Qt alignment flags from the skin, 0 for the default
};

class CTextUI : public CLabelUI {
public:
    const char* GetClass() const override { return "TextUI"; }

protected:
    int TextFlags() const override;
};

}  // namespace lumavo::ui
