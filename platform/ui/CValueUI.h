// Value controls: CComboUI (a drop-down of texts, "itemselect"), CSliderUI ("valuechanged"; a click on
// its groove puts the handle there), CProgressUI (a painted bar); and, from its own header, CChildAreaUI.
#pragma once

#include <string>

#include "platform/ui/CChildAreaUI.h"
#include "platform/ui/CControlUI.h"

class QComboBox;
class QSlider;

namespace lumavo::ui {

class CComboUI : public CControlUI {
public:
    CComboUI();
    const char* GetClass() const override { return "ComboUI"; }
    int AddString(const std::string& text);
    int GetCurSel() const;
    bool SelectItem(int index);
    int GetCount() const;
    std::string GetText() const override;

private:
    QComboBox* m_combo;
};

class CSliderUI : public CControlUI {
public:
    CSliderUI();
    const char* GetClass() const override { return "SliderUI"; }
    void SetMinValue(int value);
    void SetMaxValue(int value);
    void SetValue(int value);
    int GetValue() const;
    void SetAttribute(const std::string& name, const std::string& value) override;

private:
    QSlider* m_slider;
};

class CProgressUI : public CControlUI {
public:
    const char* GetClass() const override { return "ProgressUI"; }
    void SetMinValue(int value) { m_min = value; update(); }
    void SetMaxValue(int value) { m_max = value; update(); }
    void SetValue(int value);
    int GetValue() const { return m_value; }
    void SetForeColor(uint32_t colour) { m_foreColor = colour; update(); }
    void SetAttribute(const std::string& name, const std::string& value) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    uint32_t m_foreColor = 0xFF2E8BEF;
};

}  // namespace lumavo::ui
