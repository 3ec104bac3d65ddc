/*
 * Wraps a Qt input widget inside a control and turns its signals and focus changes into manager
 * notifications. The text lives in the Qt widget alone, so reading and setting it bypass the base
 * control's own text. Attributes not handled here go on to the base. Notifications from a control
 * that has no manager are dropped.
 */
#include "platform/ui/CEditUI.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <functional>

#include "platform/ui/CPaintManagerUI.h"

namespace lumavo::ui {
namespace {

// Reports focus changes of an input widget as notifications of its control, after `changed`.
template <typename Base>
class FocusReporting : public Base {
public:
    // The owner is both the Qt parent of the input and the sender named in the notifications.
    // `changed` may be empty, as it is for the rich edit.
    explicit FocusReporting(CControlUI* owner, std::function<void(bool)> changed = {})
        : Base(owner), m_owner(owner), m_changed(std::move(changed)) {}

protected:
    void focusInEvent(QFocusEvent* event) override {
        Base::focusInEvent(event);
        // Runs before the notification, so a "setfocus" handler already finds the hint removed.
        if (m_changed) m_changed(true);
        if (CPaintManagerUI* manager = m_owner->GetManager()) manager->SendNotify(m_owner, "setfocus");
    }
    void focusOutEvent(QFocusEvent* event) override {
        Base::focusOutEvent(event);
        // Likewise, the hint is back in place before "killfocus" goes out.
        if (m_changed) m_changed(false);
        if (CPaintManagerUI* manager = m_owner->GetManager()) manager->SendNotify(m_owner, "killfocus");
    }

private:
    CControlUI* m_owner;
    std::function<void(bool)> m_changed;
};

// The layout belongs to the owner, and its zero margins let the input cover the whole control.
void FillWith(QWidget* owner, QWidget* input) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(input);
}

void NotifyFrom(CControlUI* control, const char* type) {
    if (CPaintManagerUI* manager = control->GetManager()) manager->SendNotify(control, type);
}

}  // namespace

// The callback captures `this` before m_hint is constructed, since m_hint is declared after
// m_input. It must therefore run only on later focus events, not during construction.
CEditUI::CEditUI() : m_input(new FocusReporting<QLineEdit>(this, [this](bool gained) { OnFocus(gained); })) {
    FillWith(this, m_input);
    m_input->setFrame(false);
    // textEdited, unlike textChanged, is not emitted by setText, which keeps changes from code
    // silent.
    QObject::connect(m_input, &QLineEdit::textEdited, m_input, [this] { NotifyFrom(this, "textchanged"); });
    QObject::connect(m_input, &QLineEdit::returnPressed, m_input, [this] { NotifyFrom(this, "return"); });
}

std::string CEditUI::GetText() const { return m_input->text().toStdString(); }

void CEditUI::SetText(const std::string& text) { m_input->setText(QString::fromStdString(text)); }

void CEditUI::SetPasswordMode(bool password) {
    m_input->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

// A negative count becomes 0, which allows no text. Qt also cuts text already present down to the
// new limit.
void CEditUI::SetMaxChar(int count) { m_input->setMaxLength(std::max(count, 0)); }

void CEditUI::SetReadOnly(bool readOnly) { m_input->setReadOnly(readOnly); }

void CEditUI::SetTextColor(uint32_t colour) {
    CControlUI::SetTextColor(colour);
    QPalette palette = m_input->palette();
    // The alpha is forced to opaque: 0x00336699 is drawn as 0xFF336699.
    palette.setColor(QPalette::Text, QColor::fromRgba(colour | 0xFF000000u));
    m_input->setPalette(palette);
}

void CEditUI::SetHintText(const std::string& hint, uint32_t colour) {
    m_hint = hint;
    QPalette palette = m_input->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(colour | 0xFF000000u));
    m_input->setPalette(palette);
    // Applies the new hint at once through the same rule as a focus change; in a focused edit it
    // stays hidden until the focus leaves.
    OnFocus(m_input->hasFocus());
}

// The placeholder is empty while the edit has the focus, so an empty edit with the hint "Name"
// gives true without the focus and false with it.
bool CEditUI::ShowsHint() const {
    return !m_hint.empty() && m_input->text().isEmpty() && !m_input->placeholderText().isEmpty();
}

void CEditUI::OnFocus(bool gained) {
    // Qt would keep drawing the placeholder in a focused empty edit: it goes while the edit has the focus.
    m_input->setPlaceholderText(gained ? QString() : QString::fromStdString(m_hint));
}

void CEditUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "password") {
        if (const auto flag = ParseBool(value)) SetPasswordMode(*flag);
    } else if (name == "maxchar") {
        if (const auto n = ParseInt(value)) SetMaxChar(*n);
    } else if (name == "readonly") {
        if (const auto flag = ParseBool(value)) SetReadOnly(*flag);
    } else if (name == "textcolor") {
        // SetTextColor is not virtual, so this attribute has to be caught here for the colour to
        // reach the input's palette.
        if (const auto colour = ParseColour(value)) SetTextColor(*colour);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

CRichEditUI::CRichEditUI() : m_input(new FocusReporting<QPlainTextEdit>(this)) {
    FillWith(this, m_input);
    m_input->setFrameShape(QFrame::NoFrame);
    QObject::connect(m_input, &QPlainTextEdit::textChanged, m_input, [this] {
        // QPlainTextEdit has no signal for user edits alone. The focus test stands in for it, so
        // filling an edit that lacks the focus sends nothing.
        if (m_input->hasFocus()) NotifyFrom(this, "textchanged");
    });
}

std::string CRichEditUI::GetText() const { return m_input->toPlainText().toStdString(); }

void CRichEditUI::SetText(const std::string& text) {
    m_input->setPlainText(QString::fromStdString(text));
}

void CRichEditUI::SetReadOnly(bool readOnly) {
    m_input->setReadOnly(readOnly);
    // Read-only, it is text on the control's own background: no white field.
    QPalette palette = m_input->palette();
    // Going back to editable takes the brush from the application's palette, because the input's
    // own was replaced by the transparent one.
    palette.setBrush(QPalette::Base, readOnly ? QBrush(Qt::transparent) : QApplication::palette().base());
    m_input->setPalette(palette);
    m_input->viewport()->setAutoFillBackground(!readOnly);
}

void CRichEditUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "readonly") {
        if (const auto flag = ParseBool(value)) SetReadOnly(*flag);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

}  // namespace lumavo::ui
