#include "platform/ui/CValueUI.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/CPaintManagerUI.h"

namespace lumavo::ui {
namespace {

void FillWithValueWidget(QWidget* owner, QWidget* input) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(input);
}

void NotifyValue(CControlUI* control, const char* type, WPARAM wParam) {
    if (CPaintManagerUI* manager = control->GetManager()) manager->SendNotify(control, type, wParam);
}

// min, max and value of a range control; false for other attributes.
template <typename Control>
bool SetRangeAttribute(Control& control, const std::string& name, const std::string& value) {
    const auto n = ParseInt(value);
    if (!n || (name != "min" && name != "max" && name != "value")) return false;
    if (name == "min") control.SetMinValue(*n);
    if (name == "max") control.SetMaxValue(*n);
    if (name == "value") control.SetValue(*n);
    return true;
}

// The application's style, but a left click on a slider's groove puts the handle there (and starts a
// drag), as desktop sliders do, in place of a page step towards the click.
class JumpingSliderStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One per application, which owns it.
QStyle* SliderStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new JumpingSliderStyle();
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace

CComboUI::CComboUI() : m_combo(new QComboBox(this)) {
    FillWithValueWidget(this, m_combo);
    QObject::connect(m_combo, &QComboBox::activated, m_combo,
                     [this](int index) { NotifyValue(this, "itemselect", static_cast<WPARAM>(index)); });
}

int CComboUI::AddString(const std::string& text) {
    m_combo->addItem(QString::fromStdString(text));
    return m_combo->count() - 1;
}

int CComboUI::GetCurSel() const { return m_combo->currentIndex(); }

bool CComboUI::SelectItem(int index) {
    if (index < 0 || index >= m_combo->count()) return false;
    m_combo->setCurrentIndex(index);
    return true;
}

int CComboUI::GetCount() const { return m_combo->count(); }

std::string CComboUI::GetText() const { return m_combo->currentText().toStdString(); }

CSliderUI::CSliderUI() : m_slider(new QSlider(Qt::Horizontal, this)) {
    FillWithValueWidget(this, m_slider);
    m_slider->setStyle(SliderStyle());
    // A drag (a click on the groove starts one at the click) reports its value when the handle is let
    // go; the keys report theirs at once (the position is already the new one, the value not yet).
    QObject::connect(m_slider, &QSlider::sliderReleased, m_slider,
                     [this] { NotifyValue(this, "valuechanged", static_cast<WPARAM>(m_slider->value())); });
    QObject::connect(m_slider, &QSlider::actionTriggered, m_slider, [this](int action) {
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
    m_value = std::clamp(value, m_min, std::max(m_min, m_max));
    update();
}

void CProgressUI::SetAttribute(const std::string& name, const std::string& value) {
    if (SetRangeAttribute(*this, name, value)) return;
    if (name == "forecolor") {
        if (const auto colour = ParseColour(value)) SetForeColor(*colour);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CProgressUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
    if (m_max <= m_min) return;
    const double share = static_cast<double>(m_value - m_min) / (m_max - m_min);
    painter.fillRect(QRect(0, 0, static_cast<int>(width() * share), height()),
                     QColor::fromRgba(m_foreColor));
}

}  // namespace lumavo::ui
