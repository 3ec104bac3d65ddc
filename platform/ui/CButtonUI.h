// Buttons: CButtonUI sends "click" when the left button is released over it after a press on it;
// its image states (normal, hot, pushed, disabled) are image strings; disabled without a disabled
// image it is drawn greyed. COptionUI is a button that stays selected; options of one group select one
// at a time and send "selectchanged". An option may show its state by a mark left of its text (skin
// "mark": "tick" or "dot").
#pragma once

#include <QImage>

#include "platform/ui/CLabelUI.h"
#include "platform/ui/OptionMark.h"

namespace lumavo::ui {

class CButtonUI : public CLabelUI {
public:
    const char* GetClass() const override { return "ButtonUI"; }
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const std::string& name, const std::string& value) override;

    // Image states; a picture that cannot be read keeps the old one, an empty text clears the state.
    bool SetNormalImage(const std::string& image) { return LoadState(0, image); }
    bool SetHotImage(const std::string& image) { return LoadState(1, image); }
    bool SetPushedImage(const std::string& image) { return LoadState(2, image); }
    bool SetDisabledImage(const std::string& image) { return LoadState(3, image); }
    const std::string& GetNormalImage() const { return m_stateImages[0]; }
    const std::string& GetHotImage() const { return m_stateImages[1]; }
    const std::string& GetPushedImage() const { return m_stateImages[2]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Background, state image and text (kept `textExtra` further in).
    void PaintButton(QPainter& painter, const QMargins& textExtra);
    virtual void Activate();
    int TextFlags() const override;
    bool m_pushed = false;
    bool m_hot = false;

private:
    bool LoadState(int state, const std::string& image);
    QImage m_states[4];
    SkinRect m_corners[4];
    std::string m_stateImages[4];  // the image texts shown
};

class COptionUI : public CButtonUI {
public:
    ~COptionUI() override;
    const char* GetClass() const override { return "OptionUI"; }
    bool IsSelected() const { return m_selected; }
    void Selected(bool selected);
    void SetGroup(const std::string& group) { m_group = group; }
    const std::string& GetGroup() const { return m_group; }
    void SetAttribute(const std::string& name, const std::string& value) override;
    void SetMark(OptionMark mark);
    OptionMark GetMark() const { return m_mark; }
    // The mark within the control (left of the text padding, centred vertically).
    QRect MarkRect() const;

protected:
    void Activate() override;
    void paintEvent(QPaintEvent* event) override;
    int TextFlags() const override;

private:
    OptionMark m_mark = OptionMark::None;
    bool m_selected = false;
    std::string m_group;
    uint32_t m_selectedBkColor = 0;
};

}  // namespace lumavo::ui
