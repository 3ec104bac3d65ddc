// XML menus: a popup window built from a menu skin ("menu_<id>.xml" in the resource folder, or the
// skin text), with one entry per <MenuElement text="..."/> under a <Menu> root. It opens at the
// given screen point where it fits, else flipped or shifted onto the owner's screen. Choosing entry i
// calls the host's OnMenuItemClick(i) and closes the menu. The menu is a frameless window above the
// others that grabs nothing: Escape, a press in another window of this process (its own button
// included) and the process losing the focus close it (MenuDismissal). The menu deletes itself at its
// end. Menu attributes: inset, itemtextpadding (l,t,r,b), bkimage (stretched by its corner), bkcolor.
// The entry under the pointer is highlighted.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"

namespace lumavo::ui {

class MenuDismissal;

class IMenuHost {
public:
    virtual ~IMenuHost() = default;
    virtual void OnMenuItemClick(int index) = 0;
};

class CMenuWnd : public CWindowWnd, public INotifyUI {
public:
    // Shows the menu `skin` at the screen point (wholly on the screen); null when the skin cannot be read.
    static CMenuWnd* Show(HWND owner, const std::string& skin, POINT screen, IMenuHost* host);
    static std::string SkinName(int menuId) { return "menu_" + std::to_string(menuId) + ".xml"; }

    void Notify(TNotifyUI& msg) override;

protected:
    const char* GetWindowClassName() const override { return "UIMenuWnd"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND) override { delete this; }

private:
    CMenuWnd();
    ~CMenuWnd() override;
    bool Build(const std::string& skin);

    CPaintManagerUI m_pm;
    IMenuHost* m_host = nullptr;
    std::unique_ptr<MenuDismissal> m_dismissal;
};

}  // namespace lumavo::ui
