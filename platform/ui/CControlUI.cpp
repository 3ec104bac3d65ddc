/*
 * Base of the skin controls: turns Qt widget events into TEventUI records, holds text, colours and
 * background picture, and paints them. A mouse event passes through DispatchMouse to Event, which
 * asks OnEvent first and then calls the virtual DoEvent; mouse events left to the base version
 * climb to the parent control. SetAttribute maps skin names and texts onto the setters. The
 * manager is optional, so m_manager is tested before use.
 */
#include "platform/ui/CControlUI.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/SkinPicture.h"
#include "platform/ui/skin/SkinAttributes.h"

namespace lumavo::ui {

bool CEventSource::operator()(TEventUI& event) const {
    bool go = true;
    for (const Handler& handler : m_handlers) {
        // Each handler runs even after one has returned false; a single false decides the result,
        // and no handlers means true.
        if (!handler(event)) go = false;
    }
    return go;
}

CControlUI::CControlUI() { setAttribute(Qt::WA_Hover, true); }

// The manager is called here, so it must still be alive when a control that has one is destroyed.
CControlUI::~CControlUI() {
    if (m_manager) {
        m_manager->KillTimer(this);
        m_manager->ForgetControl(this);
    }
}

void CControlUI::SetText(const std::string& text) {
    m_text = text;
    update();
}

void CControlUI::SetBkColor(uint32_t colour) {
    m_bkColor[0] = colour;
    update();
}
void CControlUI::SetBkColor2(uint32_t colour) {
    m_bkColor[1] = colour;
    update();
}
void CControlUI::SetBkColor3(uint32_t colour) {
    m_bkColor[2] = colour;
    update();
}
void CControlUI::SetTextColor(uint32_t colour) {
    m_textColor = colour;
    update();
}

bool CControlUI::SetBkImage(const std::string& image) {
    if (image.empty()) {
        m_bkImage = QImage();
        m_bkImageText.clear();
        update();
        return true;
    }
    const auto spec = ParseImageString(image);
    if (!spec) return false;
    // Old picture, corners and text stay in place until the new picture has loaded, so a bad image
    // string changes nothing.
    auto picture = LoadSkinPicture(CPaintManagerUI::GetResourcePath(), *spec);
    if (!picture) return false;
    m_bkImage = std::move(*picture);
    m_bkCorner = spec->corner;
    m_bkImageText = image;
    update();
    return true;
}

void CControlUI::SetFont(int index) {
    m_font = index;
    update();
}

void CControlUI::SetTextPadding(const QMargins& padding) {
    m_textPadding = padding;
    update();
}

RECT CControlUI::GetPos() const {
    const QRect r = geometry();
    // The RECT's right and bottom lie one past the last pixel, unlike QRect::right(): x 10 and
    // width 50 give 60, not 59. Coordinates are relative to the parent widget.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Null at the top and also when the parent is a plain Qt widget, which ends the climb of mouse
// events.
CControlUI* CControlUI::GetParent() const { return dynamic_cast<CControlUI*>(parentWidget()); }

QFont CControlUI::ControlFont() const {
    return m_manager ? m_manager->GetFont(m_font) : QFont(kDefaultFontFamily);
}

// Unknown names are ignored, and a value that cannot be parsed leaves the old setting.
void CControlUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "name") {
        SetName(value);
    } else if (name == "text") {
        SetText(value);
    } else if (name == "userdata") {
        SetUserData(value);
    } else if (name == "bkcolor" || name == "bkcolor2" || name == "bkcolor3" || name == "textcolor") {
        const auto colour = ParseColour(value);
        if (!colour) return;
        if (name == "bkcolor") SetBkColor(*colour);
        if (name == "bkcolor2") SetBkColor2(*colour);
        if (name == "bkcolor3") SetBkColor3(*colour);
        if (name == "textcolor") SetTextColor(*colour);
    } else if (name == "bkimage") {
        SetBkImage(value);
    } else if (name == "font") {
        if (const auto index = ParseInt(value)) SetFont(*index);
    } else if (name == "textpadding" || name == "inset") {
        if (const auto r = ParseRect(value)) SetTextPadding(QMargins(r->left, r->top, r->right, r->bottom));
    } else if (name == "width" || name == "height") {
        const auto px = ParseInt(value);
        if (!px || *px < 0) return;
        // Fixes the size in that direction, so layouts can no longer stretch or shrink it.
        name == "width" ? SetFixedWidth(*px) : SetFixedHeight(*px);
    } else if (name == "visible" || name == "enabled" || name == "mouse") {
        const auto flag = ParseBool(value);
        if (!flag) return;
        if (name == "visible") SetVisible(*flag);
        if (name == "enabled") SetEnabled(*flag);
        if (name == "mouse") SetMouseEnabled(*flag);
    }
}

void CControlUI::Event(TEventUI& event) {
    // A false from OnEvent keeps the control's own handling from running, and with it the passing
    // on to the parent.
    if (!OnEvent(event)) return;
    DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event) {
    // Mouse events a control does not use go up to its parent, as Win32 kits do.
    if (event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        // Calls the parent's DoEvent directly, so its OnEvent is not asked. The event goes up
        // unchanged: pSender and ptMouse still refer to the control that received it.
        if (CControlUI* parent = GetParent()) parent->DoEvent(event);
    }
}

bool CControlUI::DispatchMouse(int type, const QPoint& pos, WPARAM wParam) {
    // False is returned only here; the press, release, double click and wheel handlers then ignore
    // the Qt event, and Qt offers it to the parent widget.
    if (!m_mouseEnabled) return false;
    // A leave event carries only a placeholder position, which must not replace the last real one.
    if (m_manager && type != UIEVENT_MOUSELEAVE) {
        // The manager gets window coordinates, the event local ones: (5, 5) in a control at (20,
        // 30) of the window is stored as (25, 35).
        const QPoint client = mapTo(window(), pos);
        m_manager->SetLastMousePos(POINT{client.x(), client.y()});
    }
    TEventUI event;
    event.Type = type;
    event.pSender = this;
    event.ptMouse = POINT{pos.x(), pos.y()};
    event.wParam = wParam;
    Event(event);
    return true;
}

void CControlUI::mousePressEvent(QMouseEvent* event) {
    // Dragging the window by its caption comes first; when the manager takes the press, the
    // control gets no button-down event.
    if (event->button() == Qt::LeftButton && m_manager &&
        m_manager->TryCaptionDrag(event->globalPosition().toPoint())) {
        return;
    }
    const int type = event->button() == Qt::RightButton ? UIEVENT_RBUTTONDOWN : UIEVENT_BUTTONDOWN;
    if (!DispatchMouse(type, event->position().toPoint(), 0)) event->ignore();
}

void CControlUI::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton ||
        !DispatchMouse(UIEVENT_BUTTONUP, event->position().toPoint(), 0)) {
        event->ignore();
    }
}

void CControlUI::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!DispatchMouse(UIEVENT_DBLCLICK, event->position().toPoint(), 0)) event->ignore();
}

void CControlUI::wheelEvent(QWheelEvent* event) {
    // Only the sign of the vertical turn counts: 120 and 240 both give one SB_LINEUP, -120 gives
    // SB_LINEDOWN.
    const WPARAM code = event->angleDelta().y() > 0 ? SB_LINEUP : SB_LINEDOWN;
    if (!DispatchMouse(UIEVENT_SCROLLWHEEL, event->position().toPoint(), code)) event->ignore();
}

void CControlUI::enterEvent(QEnterEvent* event) {
    DispatchMouse(UIEVENT_MOUSEENTER, event->position().toPoint(), 0);
}

void CControlUI::leaveEvent(QEvent*) { DispatchMouse(UIEVENT_MOUSELEAVE, QPoint(), 0); }

void CControlUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
}

namespace {

QColor Shown(uint32_t colour, bool greyed) {
    const QColor c = QColor::fromRgba(colour);
    if (!greyed) return c;
    // Mixes one part of the colour's grey value with two parts of light grey: black becomes 144
    // and white 229, so contrast shrinks but remains. Alpha is kept.
    const int grey = (qGray(c.rgb()) + 2 * 0xD8) / 3;
    return QColor(grey, grey, grey, c.alpha());
}

}  // namespace

void CControlUI::PaintBackground(QPainter& painter, bool greyed) {
    // A colour of 0 means not set. The first alone fills flat, two make a gradient from top to
    // bottom, and a third moves the second to the middle. The second and third have no effect
    // without the ones before them.
    if (m_bkColor[0] != 0) {
        if (m_bkColor[1] != 0) {
            QLinearGradient gradient(0, 0, 0, height());
            gradient.setColorAt(0, Shown(m_bkColor[0], greyed));
            gradient.setColorAt(m_bkColor[2] != 0 ? 0.5 : 1, Shown(m_bkColor[1], greyed));
            if (m_bkColor[2] != 0) gradient.setColorAt(1, Shown(m_bkColor[2], greyed));
            painter.fillRect(rect(), gradient);
        } else {
            painter.fillRect(rect(), Shown(m_bkColor[0], greyed));
        }
    }
    // Drawn over the colours and not greyed: `greyed` changes only the colours.
    DrawSkinPicture(painter, rect(), m_bkImage, m_bkCorner);
}

void CControlUI::PaintText(QPainter& painter, int flags, const QMargins& extra, bool greyed) {
    if (m_text.empty()) return;
    painter.setFont(ControlFont());
    // Greyed text has one fixed grey, whatever the text colour.
    painter.setPen(greyed ? QColor(0x8C, 0x8C, 0x8C) : QColor::fromRgba(m_textColor));
    // drawText takes the text as it stands: never markup.
    painter.drawText(rect().marginsRemoved(m_textPadding + extra), flags, QString::fromStdString(m_text));
}

}  // namespace lumavo::ui
