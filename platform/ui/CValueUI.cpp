/*
 * Wraps Qt's combo box and slider as kit controls and paints a progress bar. What the user does
 * arrives as a Qt signal or mouse press and leaves through NotifyValue as a manager notification
 * with the index or value in wParam. Values set from code send nothing. Slider and progress bar
 * share the parsing of their range attributes; the range should be set before the value, which is
 * limited to the range in force at that moment.
 */
#include "platform/ui/CValueUI.h"

#include <QComboBox>
#include <QPainter>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/CPaintManagerUI.h"

namespace lumavo::ui {
namespace {

// The owner must not have a layout yet, since a widget holds only one.
void FillWithValueWidget(QWidget* owner, QWidget* input) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(input);
}

// Without a manager, before registration or after the manager has gone, the notification is
// dropped.
void NotifyValue(CControlUI* control, const char* type, WPARAM wParam) {
    if (CPaintManagerUI* manager = control->GetManager()) manager->SendNotify(control, type, wParam);
}

// min, max and value of a range control; false for other attributes.
template <typename Control>
bool SetRangeAttribute(Control& control, const std::string& name, const std::string& value) {
    // A number that does not parse also returns false, so the caller passes the attribute on to
    // CControlUI.
    const auto n = ParseInt(value);
    if (!n || (name != "min" && name != "max" && name != "value")) return false;
    if (name == "min") control.SetMinValue(*n);
    if (name == "max") control.SetMaxValue(*n);
    if (name == "value") control.SetValue(*n);
    return true;
}

// A horizontal slider on which a left press on the groove puts the handle at the press, as desktop
// sliders do (Qt's would step a page towards it), and reports the value at once.
class JumpingSlider : public QSlider {
public:
    JumpingSlider(QWidget* parent, std::function<void(int)> jumped)
        : QSlider(Qt::Horizontal, parent), m_jumped(std::move(jumped)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QPoint at = event->position().toPoint();
        // Presses on the handle stay with Qt, which runs the drag and later emits sliderReleased.
        if (event->button() != Qt::LeftButton || handle.contains(at)) {
            QSlider::mousePressEvent(event);
            return;
        }
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        // The handle's left edge can travel the groove less one handle width. At least 1 keeps the
        // bounds of the clamp valid in a very narrow control.
        const int span = std::max(1, groove.width() - handle.width());
        // Half a handle is taken off so that its middle lands under the pointer. With a groove at
        // 0 of width 110 and a handle of 10, a press at 60 gives x = 55 of 100, which is value 55
        // in a range of 0 to 100.
        const int x = std::clamp(at.x() - groove.x() - handle.width() / 2, 0, span);
        setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, option.upsideDown));
        event->accept();
        // setValue triggers no slider action and QSlider never saw the press, so no other signal
        // would report this change.
        m_jumped(value());
    }

private:
    std::function<void(int)> m_jumped;
};

}  // namespace

CComboUI::CComboUI() : m_combo(new QComboBox(this)) {
    FillWithValueWidget(this, m_combo);
    // `activated` fires only for a choice by the user, even of the entry already selected, so
    // SelectItem causes no "itemselect".
    QObject::connect(m_combo, &QComboBox::activated, m_combo,
                     [this](int index) { NotifyValue(this, "itemselect", static_cast<WPARAM>(index)); });
}

// Returns the new entry's index. The first text added to an empty combo box also becomes its
// selection.
int CComboUI::AddString(const std::string& text) {
    m_combo->addItem(QString::fromStdString(text));
    return m_combo->count() - 1;
}

int CComboUI::GetCurSel() const { return m_combo->currentIndex(); }

// Refuses -1 too, so a selection cannot be cleared this way.
bool CComboUI::SelectItem(int index) {
    if (index < 0 || index >= m_combo->count()) return false;
    m_combo->setCurrentIndex(index);
    return true;
}

int CComboUI::GetCount() const { return m_combo->count(); }

std::string CComboUI::GetText() const { return m_combo->currentText().toStdString(); }

CSliderUI::CSliderUI()
    : m_slider(new JumpingSlider(this, [this](int value) { NotifyValue(this, "valuechanged", static_cast<WPARAM>(value)); })) {
    FillWithValueWidget(this, m_slider);
    // A drag reports its value when the handle is let go; a click on the groove (the handle jumps
    // there) and the keys report theirs at once (the position is already the new one, the value not yet).
    QObject::connect(m_slider, &QSlider::sliderReleased, m_slider,
                     [this] { NotifyValue(this, "valuechanged", static_cast<WPARAM>(m_slider->value())); });
    QObject::connect(m_slider, &QSlider::actionTriggered, m_slider, [this](int action) {
        // Dragging triggers SliderMove at each step; skipping it leaves one report per drag, from
        // sliderReleased.
        if (action == QAbstractSlider::SliderMove || m_slider->isSliderDown()) return;
        NotifyValue(this, "valuechanged", static_cast<WPARAM>(m_slider->sliderPosition()));
    });
}

void CSliderUI::SetMinValue(int value) { m_slider->setMinimum(value); }
void CSliderUI::SetMaxValue(int value) { m_slider->setMaximum(value); }
void CSliderUI::SetValue(int value) { m_slider->setValue(value); }
int CSliderUI::GetValue() const { return m_slider->value(); }

void CSliderUI::SetAttribute(const std::string& name, const std::string& value) {
    if (!SetRangeAttribute(*this, name, value)) CControlUI::SetAttribute(name, value);
}

void CProgressUI::SetValue(int value) {
    // std::clamp needs an upper bound not below the lower one; with min 50 and max 20 the value
    // becomes 50.
    m_value = std::clamp(value, m_min, std::max(m_min, m_max));
    update();
}

void CProgressUI::SetAttribute(const std::string& name, const std::string& value) {
    if (SetRangeAttribute(*this, name, value)) return;
    if (name == "forecolor") {
        // An unreadable colour keeps the old one and is not passed on to CControlUI.
        if (const auto colour = ParseColour(value)) SetForeColor(*colour);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CProgressUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
    // An empty range shows the background alone and avoids a division by zero below.
    if (m_max <= m_min) return;
    // The cast prevents integer division: value 50 in 0 to 200 gives 0.25, so 75 pixels of a width
    // of 300.
    const double share = static_cast<double>(m_value - m_min) / (m_max - m_min);
    painter.fillRect(QRect(0, 0, static_cast<int>(width() * share), height()),
                     QColor::fromRgba(m_foreColor));
}

}  // namespace lumavo::ui
