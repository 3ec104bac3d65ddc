/*
 * Shows a popup menu built from a skin and reports the chosen entry to its host by index. Show
 * creates the window, fills it, sizes and places it, and last arms the dismissal that closes it. A
 * click comes back through the manager as a notification; the menu closes first and the host is
 * told afterwards. The entry's generated control name carries the index from building to click.
 */
#include "platform/ui/CMenuWnd.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include "platform/ui/CButtonUI.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/MenuDismissal.h"
#include "platform/ui/PopupPlacement.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/ui/skin/SkinCache.h"
#include "platform/ui/skin/SkinReader.h"

namespace lumavo::ui {
namespace {

// Also serves as spare width beside each entry's text.
constexpr int kMenuItemHeight = 28;
constexpr QRgb kHotItem = 0xFFCCE4FF;

// An entry: its text at the menu's item text padding, highlighted while the pointer is on it.
class CMenuElementUI : public CButtonUI {
public:
    const char* GetClass() const override { return "MenuElementUI"; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (m_hot && isEnabled()) painter.fillRect(rect(), QColor::fromRgba(kHotItem));
        PaintButton(painter, QMargins());
    }
};

}  // namespace

CMenuWnd::CMenuWnd() = default;
CMenuWnd::~CMenuWnd() = default;

CMenuWnd* CMenuWnd::Show(HWND owner, const std::string& skin, POINT screen, IMenuHost* host) {
    auto* menu = new CMenuWnd();
    menu->m_host = host;
    if (!menu->Create(owner, "menu", 0, 0)) {
        // Without a window the object is simply deleted; once the window exists, failures go
        // through DestroyWindow instead.
        delete menu;
        return nullptr;
    }
    // Not a Qt popup: that would grab the pointer and the keyboard of the whole display.
    menu->Widget()->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                   Qt::WindowStaysOnTopHint);
    // Showing the menu leaves the activation with the window that has it.
    menu->Widget()->setAttribute(Qt::WA_ShowWithoutActivating);
    if (!menu->Build(skin)) {
        menu->DestroyWindow();
        return nullptr;
    }
    const QPoint at(static_cast<int>(screen.x), static_cast<int>(screen.y));
    const CWindowWnd* ownerWindow = owner ? WindowRegistry::Find(owner) : nullptr;
    QWidget* ownerWidget = ownerWindow ? ownerWindow->Widget() : nullptr;
    // Relies on Build having adjusted the size, and comes before showing so that the menu first
    // appears in its final place.
    menu->Widget()->move(PlacePopup(at, menu->Widget()->size(), PopupArea(ownerWidget, at)));
    menu->ShowWindow(true, false);
    menu->m_dismissal = std::make_unique<MenuDismissal>(
        menu->Widget(), [menu] { menu->DestroyWindow(); }, MenuDismissal::OutsidePress::Taken,
        ownerWidget);
    return menu;
}

bool CMenuWnd::Build(const std::string& skin) {
    std::shared_ptr<const SkinNode> tree;
    if (!skin.empty() && skin.front() == '<') {
        tree = ReadSkin(skin).root;
    } else {
        tree = CPaintManagerUI::Skins().Get(skin);
    }
    if (!tree || tree->name != "Menu") {
        qWarning("menu not built: %s", skin.c_str());
        return false;
    }
    // The manager is bound to the window before any control uses it, and the entries' fonts are
    // asked from it below.
    m_pm.Init(GetHWND());
    auto* root = new CVerticalLayoutUI();
    root->SetManager(&m_pm);
    SkinRect padding;
    for (const auto& [name, value] : tree->attributes) {
        // Kept back from the root because it applies to the entries, which are built only after
        // this loop.
        if (name == "itemtextpadding") {
            if (const auto r = ParseRect(value)) padding = *r;
        } else {
            root->SetAttribute(name, value);
        }
    }
    int index = 0;
    for (const SkinNode& node : tree->children) {
        if (node.name != "MenuElement") continue;
        auto* item = new CMenuElementUI();
        // Only MenuElement nodes are counted, so other elements between them do not shift the
        // indices.
        item->SetName("menuitem" + std::to_string(index++));
        item->SetFixedHeight(kMenuItemHeight);
        // Set ahead of the skin's attributes, so an entry may override it.
        item->SetAttribute("align", "left");
        item->SetTextPadding(QMargins(padding.left, padding.top, padding.right, padding.bottom));
        for (const auto& [name, value] : node.attributes) {
            // A name from the skin is dropped, since Notify reads the index out of the generated
            // one.
            if (name != "name") item->SetAttribute(name, value);
        }
        // Controls have no size hint of their own: the text decides the menu's width.
        const int textWidth =
            QFontMetrics(m_pm.GetFont(item->GetFont())).horizontalAdvance(QString::fromStdString(item->GetText()));
        // Follows the attributes because they can set the text and the font. A text 80 wide with
        // paddings of 10 and 10 gives 80 + 10 + 10 + 28 = 128.
        item->setMinimumWidth(textWidth + padding.left + padding.right + kMenuItemHeight);
        root->Add(item);
    }
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    Widget()->adjustSize();
    return true;
}

void CMenuWnd::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name.rfind("menuitem", 0) != 0) return;
    // The prefix is 8 characters long, so "menuitem12" gives 12.
    const int index = std::stoi(name.substr(8));
    // Host and index are copied to locals because closing may end this object; nothing of the menu
    // is used after Close.
    IMenuHost* host = m_host;
    Close();
    if (host) host->OnMenuItemClick(index);
}

LRESULT CMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The dismissal holds a callback into this menu, so it is dropped as soon as the window is
    // being destroyed.
    if (uMsg == WM_DESTROY) m_dismissal.reset();
    LRESULT result = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return DefWindowProc(uMsg, wParam, lParam);
}

}  // namespace lumavo::ui
