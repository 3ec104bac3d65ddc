/*
 * Shows a dialog table as a window and turns its input into OnCommand and OnCancel calls. Creating
 * the window sends WM_CREATE, where BuildFromTable makes the skin, the controls and the first
 * focus. Afterwards clicks arrive through Notify, and keys and system commands through
 * HandleMessage. The table is kept for the dialog's whole life, since it tells which ids are
 * buttons, which button is the default and which fields are multi-line.
 */
#include "tools/dialog/ResourceDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <cstdio>

#include "platform/ui/CEditUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/skin/SkinReader.h"
#include "tools/dialog/DialogControls.h"
#include "tools/dialog/DialogSkin.h"

namespace lumavo::tools {

using ui::CControlUI;
using ui::CDialogBuilder;
using ui::CEditUI;
using ui::COptionUI;
using ui::CPaintManagerUI;
using ui::CRichEditUI;
using ui::LPARAM;
using ui::LRESULT;
using ui::SkinNode;
using ui::SkinReadResult;
using ui::TNotifyUI;
using ui::UINT;
using ui::WPARAM;

namespace {

// Searches depth first and returns the first match, or null. The pointer refers into the given
// tree and is valid as long as that tree.
const SkinNode* FindSkinElement(const SkinNode& node, const std::string& element) {
    if (node.name == element) return &node;
    for (const SkinNode& child : node.children) {
        if (const SkinNode* found = FindSkinElement(child, element)) return found;
    }
    return nullptr;
}

bool IsButtonKind(DialogItemKind kind) {
    return kind == DialogItemKind::DefaultButton || kind == DialogItemKind::Button;
}

}  // namespace

CResourceDialog::CResourceDialog(DialogTemplate dialog, std::string className)
    : m_template(std::move(dialog)), m_className(std::move(className)) {}

UINT CResourceDialog::DoModal() {
    // A window that cannot be created looks to the caller like a cancelled dialog.
    if (!Create(nullptr, m_template.caption.c_str(), ui::UI_WNDSTYLE_DIALOG, 0)) return ui::IDCANCEL;
    CenterWindow();
    return ShowModal();
}

UINT CResourceDialog::RunAsProgram() {
    if (!Create(nullptr, m_template.caption.c_str(), ui::UI_WNDSTYLE_DIALOG, 0)) return ui::IDCANCEL;
    CenterWindow();
    ShowWindow(true, true);
    // Makes WM_DESTROY post the quit message that ends the loop below. DoModal leaves it unset, so
    // closing a modal dialog does not end the program's own loop.
    m_quitOnDestroy = true;
    CPaintManagerUI::MessageLoop();
    // Holds the code that came with the last WM_CLOSE.
    return m_closeCode;
}

// Uses the decimal id as the name, as the skin does, and callers must expect null for an unknown
// id.
CControlUI* CResourceDialog::Item(int id) const { return m_pm.FindControl(std::to_string(id)); }

std::string CResourceDialog::ItemText(int id) const {
    const CControlUI* item = Item(id);
    return item ? item->GetText() : std::string();
}

// A missing item, or one that is no option control, counts as not checked.
bool CResourceDialog::IsChecked(int id) const {
    const auto* box = dynamic_cast<const COptionUI*>(Item(id));
    return box && box->IsSelected();
}

// Supplies the three elements this folder adds to the kit; null means the element is not one of
// them.
CControlUI* CResourceDialog::CreateControl(const char* pstrClass) {
    const std::string element = pstrClass ? pstrClass : "";
    if (element == "DialogArea") return new CDialogAreaUI();
    if (element == "GroupBox") return new CGroupBoxUI();
    if (element == "CheckBox") return new CCheckBoxUI();
    return nullptr;
}

void CResourceDialog::BuildFromTable() {
    // The units are measured with the dialog's own font, so the control sizes fit the text drawn
    // in them.
    m_skin = MakeDialogSkin(m_template, BaseUnitsOf(DialogFont(m_template)));
    const SkinReadResult read = ui::ReadSkin(m_skin);
    // An unreadable skin is reported and the window stays without controls; WM_CREATE still
    // succeeds.
    if (!read.root) {
        std::fprintf(stderr, "dialog %s: %s\n", m_className.c_str(), read.error.c_str());
        return;
    }
    CDialogBuilder builder;
    // Must come before the search below, which starts from the root that this call attaches.
    m_pm.AttachDialog(builder.Create(*read.root, this, &m_pm));
    Widget()->setWindowTitle(QString::fromStdString(m_template.caption));

    // Controls keep the rectangles of the table, in table order.
    const SkinNode* areaNode = FindSkinElement(*read.root, "DialogArea");
    CDialogAreaUI* area = nullptr;
    if (m_pm.GetRoot()) {
        // Controls carry no meta-object of their own: findChild cannot tell them apart.
        for (QWidget* child : m_pm.GetRoot()->findChildren<QWidget*>()) {
            // The cast identifies the area by its C++ type, and the first match ends the search.
            // If there is none, the pointer is null after the loop.
            if ((area = dynamic_cast<CDialogAreaUI*>(child))) break;
        }
    }
    if (!areaNode || !area) return;
    // The element and the control at the same index belong together, which relies on the skin
    // listing items in table order. A missing control or an unreadable rectangle is skipped
    // without shifting the others.
    for (size_t i = 0; i < areaNode->children.size(); ++i) {
        CControlUI* control = area->GetItemAt(static_cast<int>(i));
        const std::string* pos = areaNode->children[i].Attribute("pos");
        const auto rect = pos ? ui::ParseRect(*pos) : std::nullopt;
        if (!control || !rect) continue;
        // The skin stores edges while the widget wants a size: "10,20,110,40" becomes 100 by 20 at
        // 10,20.
        control->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    }
    // The first text field in table order gets the focus. It goes to the inner input widget, which
    // does the typing.
    for (const DialogItem& item : m_template.items) {
        CControlUI* control = Item(item.id);
        if (auto* edit = dynamic_cast<CEditUI*>(control)) {
            edit->Input()->setFocus();
            break;
        }
        if (auto* rich = dynamic_cast<CRichEditUI*>(control)) {
            rich->Input()->setFocus();
            break;
        }
    }
}

// The first default button wins; 0 means there is none, which works because 0 is not used as a
// button's id.
int CResourceDialog::DefaultButton() const {
    for (const DialogItem& item : m_template.items) {
        if (item.kind == DialogItemKind::DefaultButton) return item.id;
    }
    return 0;
}

bool CResourceDialog::MultiLineHasFocus() const {
    const QWidget* focus = QApplication::focusWidget();
    for (const DialogItem& item : m_template.items) {
        if (item.kind != DialogItemKind::MultiLineEdit) continue;
        const auto* rich = dynamic_cast<const CRichEditUI*>(Item(item.id));
        // The focus may sit on a widget inside the editor, so its descendants count as well.
        if (rich && focus && (focus == rich->Input() || rich->Input()->isAncestorOf(focus))) return true;
    }
    return false;
}

// Passes on clicks from the close box and from the table's push buttons. Clicks on other controls,
// such as a check box, end here without a command.
void CResourceDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    // Cannot clash with an item, whose name consists of the digits of its id.
    if (name == kDialogCloseBox) {
        OnCancel();
        return;
    }
    for (const DialogItem& item : m_template.items) {
        if (item.id != 0 && IsButtonKind(item.kind) && std::to_string(item.id) == name) {
            OnCommand(item.id);
            return;
        }
    }
}

// The default takes no message. An override returns true to stop further handling.
bool CResourceDialog::OnUserMessage(UINT, WPARAM, LPARAM) { return false; }

LRESULT CResourceDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case ui::WM_CREATE:
            // The manager needs the window handle before controls are built with it, and the
            // notifier is added once they exist.
            m_pm.Init(GetHWND());
            BuildFromTable();
            m_pm.AddNotifier(this);
            return 0;
        case ui::WM_NCHITTEST:
            return m_pm.CaptionHitTest(lParam, {"ButtonUI"});
        case ui::WM_KEYDOWN:
            // In a multi-line field Return goes on to the normal handling and makes a new line.
            // Elsewhere it is used up here, even when the dialog has no default button.
            if (wParam == ui::VK_RETURN && !MultiLineHasFocus()) {
                if (const int id = DefaultButton(); id != 0) OnCommand(id);
                return 0;
            }
            if (wParam == ui::VK_ESCAPE) {
                OnCancel();
                return 0;
            }
            break;
        case ui::WM_CLOSE:
            // Keeps the code for RunAsProgram and then lets the normal handling close the window.
            m_closeCode = static_cast<UINT>(wParam);
            break;
        case ui::WM_DESTROY:
            if (m_quitOnDestroy) ui::PostQuitMessage(0);
            break;
        case ui::WM_SYSCOMMAND:
            // The low four bits of a system command are reserved by the Win32 convention, so they
            // are masked off before comparing.
            if ((wParam & 0xFFF0) == ui::SC_CLOSE) {
                OnCancel();
                return 0;
            }
            break;
        default:
            // Messages from WM_USER up are offered to the derived dialog first; those it declines
            // take the usual way.
            if (uMsg >= ui::WM_USER && OnUserMessage(uMsg, wParam, lParam)) return 0;
            break;
    }
    LRESULT result = 0;
    // The paint manager comes before the default procedure, which gets just what the manager did
    // not handle.
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return DefWindowProc(uMsg, wParam, lParam);
}

}  // namespace lumavo::tools
