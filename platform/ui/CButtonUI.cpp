/*
 * Turns mouse events into the button's pushed and hot flags, paints the matching picture, and
 * reports clicks through the manager. A release over a pushed button calls the virtual Activate,
 * which in COptionUI changes the selection before the click is sent. Painting is shared through
 * PaintButton, and the option adds its selected colour below and its mark on top.
 */
#include "platform/ui/CButtonUI.h"

#include <QPainter>

#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/SkinPicture.h"

namespace lumavo::ui {

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    // Qt delivers the second press of a fast pair as a double click, so it must count as a press
    // or the second click would be lost.
    case UIEVENT_DBLCLICK:
        // A disabled button never becomes pushed here, so the release that follows does not
        // activate it.
        if (isEnabled()) m_pushed = true;
        update();
        return;
    case UIEVENT_BUTTONUP:
        // Qt keeps sending the mouse to the pressed widget, so a release outside it arrives here
        // too and only cancels the press.
        if (m_pushed && rect().contains(QPoint(event.ptMouse.x, event.ptMouse.y))) {
            m_pushed = false;
            update();
            // Comes last, so listeners find the button already released.
            Activate();
            return;
        }
        m_pushed = false;
        update();
        return;
    case UIEVENT_MOUSEENTER:
        m_hot = true;
        update();
        return;
    case UIEVENT_MOUSELEAVE:
        m_hot = false;
        update();
        return;
    default:
        CLabelUI::DoEvent(event);
    }
}

void CButtonUI::Activate() {
    if (m_manager) m_manager->SendNotify(this, "click");
}

int CButtonUI::TextFlags() const {
    return (SkinAlign() != 0 ? SkinAlign() : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextSingleLine;
}

// `state` indexes the arrays: 0 normal, 1 hot, 2 pushed, 3 disabled. Picture, corners and text are
// replaced together, and only once the new picture has loaded, so a failure leaves the old state
// whole.
bool CButtonUI::LoadState(int state, const std::string& image) {
    if (image.empty()) {
        m_states[state] = QImage();
        m_stateImages[state].clear();
        update();
        return true;
    }
    const auto spec = ParseImageString(image);
    if (!spec) return false;
    auto picture = LoadSkinPicture(CPaintManagerUI::GetResourcePath(), *spec);
    if (!picture) return false;
    m_states[state] = std::move(*picture);
    m_corners[state] = spec->corner;
    m_stateImages[state] = image;
    update();
    return true;
}

void CButtonUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "normalimage") {
        SetNormalImage(value);
    } else if (name == "hotimage") {
        SetHotImage(value);
    } else if (name == "pushedimage") {
        SetPushedImage(value);
    } else if (name == "disabledimage") {
        SetDisabledImage(value);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CButtonUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintButton(painter, QMargins());
}

void CButtonUI::PaintButton(QPainter& painter, const QMargins& textExtra) {
    // Greying stands in for a missing disabled picture; with one set, the button is drawn at full
    // strength.
    const bool greyed = !isEnabled() && m_states[3].isNull();
    PaintBackground(painter, greyed);
    int state = 0;
    if (!isEnabled()) state = 3;
    else if (m_pushed) state = 2;
    else if (m_hot) state = 1;
    // A state without a picture falls back to the normal one: pushed without a pushed image shows
    // picture 0, not the hot one.
    if (m_states[state].isNull()) state = 0;
    if (greyed) painter.setOpacity(0.4);
    DrawSkinPicture(painter, rect(), m_states[state], m_corners[state]);
    // The text must not be faded as well, since PaintText has its own grey for it.
    painter.setOpacity(1);
    PaintText(painter, TextFlags(), textExtra, greyed);
}

COptionUI::~COptionUI() = default;

void COptionUI::Selected(bool selected) {
    // Setting the same value again sends nothing, so "selectchanged" always means a real change.
    if (m_selected == selected) return;
    m_selected = selected;
    if (m_selected && !m_group.empty() && parentWidget()) {
        // Controls carry no Qt meta-object of their own: qobject_cast cannot tell them apart.
        for (QObject* sibling : parentWidget()->children()) {
            auto* other = dynamic_cast<COptionUI*>(sibling);
            // Only siblings under the same parent are cleared, and each reports before this option
            // does. With A selected, a click on B sends "selectchanged" from A, then from B, then
            // "click" from B.
            if (other && other != this && other->m_group == m_group) other->Selected(false);
        }
    }
    update();
    if (m_manager) m_manager->SendNotify(this, "selectchanged");
}

void COptionUI::Activate() {
    // A click cannot deselect a grouped option; on one already selected it sends only "click".
    if (!m_group.empty()) {
        Selected(true);
    } else {
        Selected(!m_selected);
    }
    CButtonUI::Activate();
}

void COptionUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "group") {
        SetGroup(value);
    } else if (name == "selected") {
        // Selecting clears siblings only if the group is already set and the option has a parent,
        // so "group" has to be applied before "selected".
        if (const auto flag = ParseBool(value)) Selected(*flag);
    } else if (name == "selectedbkcolor") {
        if (const auto colour = ParseColour(value)) m_selectedBkColor = *colour;
    } else if (name == "mark") {
        if (value == "tick") SetMark(OptionMark::Tick);
        if (value == "dot") SetMark(OptionMark::Dot);
    } else {
        CButtonUI::SetAttribute(name, value);
    }
}

void COptionUI::SetMark(OptionMark mark) {
    m_mark = mark;
    update();
}

QRect COptionUI::MarkRect() const {
    return QRect(GetTextPadding().left(), (height() - kOptionMarkSide) / 2, kOptionMarkSide, kOptionMarkSide);
}

int COptionUI::TextFlags() const {
    // With a mark the text always starts at the left, beside it, and the skin's alignment is not
    // used.
    return m_mark == OptionMark::None ? CButtonUI::TextFlags() : Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
}

void COptionUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Painted before PaintButton, so the control's own background colours and pictures lie over
    // it. A colour of 0 means none.
    if (m_selected && m_selectedBkColor != 0) painter.fillRect(rect(), QColor::fromRgba(m_selectedBkColor));
    if (m_mark == OptionMark::None) {
        PaintButton(painter, QMargins());
        return;
    }
    PaintButton(painter, QMargins(kOptionMarkSide + kOptionMarkGap, 0, 0, 0));
    DrawOptionMark(painter, MarkRect(), m_mark, OptionMarkState{m_selected, isEnabled(), m_hot || m_pushed});
}

}  // namespace lumavo::ui
