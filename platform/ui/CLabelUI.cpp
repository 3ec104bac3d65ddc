/*
 * Paints the background, then one text whose layout flags come from a virtual method, so the
 * wrapped variant changes only those flags and shares the painting.
 */
#include "platform/ui/CLabelUI.h"

#include <QPainter>

#include "platform/ui/skin/SkinAttributes.h"

namespace lumavo::ui {

void CLabelUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "showhtml") {
        if (const auto flag = ParseBool(value)) SetShowHtml(*flag);
    } else if (name == "align") {
        // An unknown value keeps the alignment set before.
        if (value == "center") m_align = Qt::AlignHCenter;
        if (value == "right") m_align = Qt::AlignRight;
        if (value == "left") m_align = Qt::AlignLeft;
        update();
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

int CLabelUI::TextFlags() const {
    return (m_align != 0 ? m_align : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
}

// Ignores the skin's alignment: wrapped text starts at the top left.
int CTextUI::TextFlags() const { return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap; }

void CLabelUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
    PaintText(painter, TextFlags());
}

}  // namespace lumavo::ui
