// What ends an open menu or popup without an X grab: Escape pressed in any window of this process
// (taken), a press in any other window of this process, and this process losing the focus to another
// program. A menu takes the press, so that it does not also act there (a press on the menu's own
// button closes the menu and does not open it again); a popup that leaves it to act lets it pass on.
// The owner window hiding (closed, minimised to the tray) ends it too. Watches the application while
// it lives; GUI thread only.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace lumavo::ui {

class MenuDismissal : public QObject {
public:
    enum class OutsidePress { Taken, PassedOn };

    // `menu` is the menu's window, `owner` the window it belongs to (or null); `dismiss` ends the menu
    // (called once, at once when the owner hides).
    MenuDismissal(QWidget* menu, std::function<void()> dismiss, OutsidePress press = OutsidePress::Taken,
                  QWidget* owner = nullptr);
    ~MenuDismissal() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Dismiss();

    QWidget* m_menu;
    QWidget* m_owner;
    std::function<void()> m_dismiss;
    OutsidePress m_press;
    QMetaObject::Connection m_stateWatch;
};

}  // namespace lumavo::ui
