// The base of every control: a QWidget with the properties windows set (name, text, tag, user
// data, three background colours, background image, font index, text colour, text padding) and the
// event path:
// Qt input becomes a TEventUI that goes first to the handlers attached to OnEvent, then, unless a
// handler returned false, to the overridable DoEvent. Texts are always shown as plain text.
// A control with its mouse input off lets mouse events pass to its parent. GUI thread only;
// a control belongs to its parent widget.
#pragma once

#include <QImage>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UiEvent.h"
#include "platform/ui/skin/SkinAttributes.h"

namespace lumavo::ui {

class CPaintManagerUI;

// Static event delegates: every handler runs; false from any one stops the control's own handling.
class CEventSource {
public:
    using Handler = std::function<bool(TEventUI&)>;
    CEventSource& operator+=(Handler handler) {
        m_handlers.push_back(std::move(handler));
        return *this;
    }
    bool operator()(TEventUI& event) const;
    bool empty() const { return m_handlers.empty(); }

private:
    std::vector<Handler> m_handlers;
};

class CControlUI : public QWidget {
public:
    CControlUI();
    ~CControlUI() override;

    virtual const char* GetClass() const { return "ControlUI"; }

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    virtual std::string GetText() const { return m_text; }
    virtual void SetText(const std::string& text);
    uintptr_t GetTag() const { return m_tag; }
    void SetTag(uintptr_t tag) { m_tag = tag; }
    const std::string& GetUserData() const { return m_userData; }
    void SetUserData(const std::string& data) { m_userData = data; }

    uint32_t GetBkColor() const { return m_bkColor[0]; }
    void SetBkColor(uint32_t colour);
    void SetBkColor2(uint32_t colour);
    void SetBkColor3(uint32_t colour);
    void SetTextColor(uint32_t colour);
    uint32_t GetTextColor() const { return m_textColor; }
    // An image string; a picture that cannot be read keeps the one shown, an empty text clears it.
    bool SetBkImage(const std::string& image);
    const std::string& GetBkImage() const { return m_bkImageText; }
    int GetFont() const { return m_font; }
    void SetFont(int index);
    // Space kept free around the text (skin "textpadding", or "inset" on a control that is not a container).
    QMargins GetTextPadding() const { return m_textPadding; }
    void SetTextPadding(const QMargins& padding);

    bool IsMouseEnabled() const { return m_mouseEnabled; }
    void SetMouseEnabled(bool enabled) { m_mouseEnabled = enabled; }
    bool IsVisible() const { return !isHidden(); }
    void SetVisible(bool visible) { setVisible(visible); }
    bool IsEnabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    RECT GetPos() const;
    void SetFixedWidth(int cx) { setFixedWidth(cx); }
    void SetFixedHeight(int cy) { setFixedHeight(cy); }
    CControlUI* GetParent() const;

    CPaintManagerUI* GetManager() const { return m_manager; }
    virtual void SetManager(CPaintManagerUI* manager) { m_manager = manager; }

    // Sets a skin attribute; unknown names and bad values are ignored (the skin is outside input).
    virtual void SetAttribute(const std::string& name, const std::string& value);

    // Runs the delegates, then DoEvent.
    void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);

    CEventSource OnEvent;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // Greyed: the colours as a disabled control shows them (grey of their lightness, washed out).
    void PaintBackground(QPainter& painter, bool greyed = false);
    // The text within the control less its text padding and `extra`.
    void PaintText(QPainter& painter, int flags, const QMargins& extra = QMargins(), bool greyed = false);
    QFont ControlFont() const;
    bool DispatchMouse(int type, const QPoint& pos, WPARAM wParam);

    CPaintManagerUI* m_manager = nullptr;

private:
    std::string m_name;
    std::string m_text;
    uintptr_t m_tag = 0;
    std::string m_userData;
    uint32_t m_bkColor[3] = {0, 0, 0};
    uint32_t m_textColor = 0xFF000000;
    QImage m_bkImage;
    SkinRect m_bkCorner;
    std::string m_bkImageText;
    int m_font = -1;
    QMargins m_textPadding;
    bool m_mouseEnabled = true;
};

}  // namespace lumavo::ui
