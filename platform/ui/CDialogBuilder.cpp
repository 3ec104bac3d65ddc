/*
 * Turns a skin tree into a tree of live controls. A skin given as text is parsed here and one
 * given by name comes from the shared cache; both then take the same path. For a window skin the
 * manager gets its settings first, and only then is the first real control element built, depth
 * first, with each finished child added to its container. The manager and the callback are passed
 * down unchanged through the recursion.
 */
#include "platform/ui/CDialogBuilder.h"

#include <QtGlobal>

#include "platform/ui/CButtonUI.h"
#include "platform/ui/CCheckBoxUI.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CValueUI.h"
#include "platform/ui/skin/SkinCache.h"
#include "platform/ui/skin/SkinReader.h"

namespace lumavo::ui {
namespace {

// Each setting stands alone: one that is missing or does not parse leaves the manager as it was.
// Fonts are handed over in the order of their elements.
void ApplyWindowSettings(const SkinNode& window, CPaintManagerUI& manager) {
    if (const std::string* size = window.Attribute("size")) {
        if (const auto s = ParseSize(*size)) manager.SetInitSize(*s);
    }
    if (const std::string* caption = window.Attribute("caption")) {
        if (const auto r = ParseRect(*caption)) manager.SetCaptionRect(*r);
    }
    if (const std::string* corner = window.Attribute("roundcorner")) {
        if (const auto s = ParseSize(*corner)) manager.SetRoundCorner(*s);
    }
    for (const SkinNode& child : window.children) {
        if (child.name != "Font") continue;
        if (const auto font = ParseFont(child)) manager.AddFont(*font);
    }
}

}  // namespace

// Names match exactly, including case. The new control has no parent yet, so the caller holds it
// until it is added to a container.
CControlUI* CDialogBuilder::CreateKnownControl(const std::string& e) {
    if (e == "Control") return new CControlUI();
    if (e == "Container" || e == "VerticalLayout") return e == "Container" ? new CContainerUI() : new CVerticalLayoutUI();
    if (e == "HorizontalLayout") return new CHorizontalLayoutUI();
    if (e == "TileLayout") return new CTileLayoutUI();
    if (e == "Label") return new CLabelUI();
    if (e == "Text") return new CTextUI();
    if (e == "Button") return new CButtonUI();
    if (e == "Option") return new COptionUI();
    if (e == "CheckBox") return new CCheckBoxUI();
    if (e == "Edit") return new CEditUI();
    if (e == "RichEdit") return new CRichEditUI();
    if (e == "Combo") return new CComboUI();
    if (e == "Slider") return new CSliderUI();
    if (e == "Progress") return new CProgressUI();
    if (e == "List") return new CListUI();
    if (e == "ListContainerElement") return new CListContainerElementUI();
    if (e == "ListLabelElement") return new CListLabelElementUI();
    if (e == "ChildArea") return new CChildAreaUI();
    return nullptr;
}

CControlUI* CDialogBuilder::Create(const std::string& xml, const char*, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    // The first character alone decides between text and name, so text with leading blanks would
    // be looked up as a name.
    if (!xml.empty() && xml.front() == '<') {
        SkinReadResult read = ReadSkin(xml);
        if (!read.root) {
            m_error = read.error;
            qWarning("skin not built: %s", m_error.c_str());
            return nullptr;
        }
        return Create(*read.root, callback, manager, parent);
    }
    const auto tree = CPaintManagerUI::Skins().Get(xml);
    if (!tree) {
        m_error = CPaintManagerUI::Skins().LastError();
        qWarning("skin not built: %s", m_error.c_str());
        return nullptr;
    }
    return Create(*tree, callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(const SkinNode& skin, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    const SkinNode* top = &skin;
    if (skin.name == "Window") {
        if (manager) ApplyWindowSettings(skin, *manager);
        // Cleared so that a window holding only Font and Default elements ends in the error below.
        // With Font, Default, VerticalLayout, List as children, the VerticalLayout is built and
        // the List is ignored.
        top = nullptr;
        for (const SkinNode& child : skin.children) {
            if (child.name != "Font" && child.name != "Default") {
                top = &child;
                break;
            }
        }
        if (!top) {
            m_error = "window skin without a control";
            return nullptr;
        }
    }
    CControlUI* root = Build(*top, callback, manager);
    if (root && parent) {
        // A parent that is not a container is passed over, and the root is returned without being
        // added.
        if (auto* container = dynamic_cast<CContainerUI*>(parent)) container->Add(root);
    }
    return root;
}

CControlUI* CDialogBuilder::Build(const SkinNode& node, IDialogBuilderCallback* callback,
                                  CPaintManagerUI* manager) {
    CControlUI* control = CreateKnownControl(node.name);
    // The kit's own names win: the callback is asked only for names that CreateKnownControl does
    // not make.
    if (!control && callback) control = callback->CreateControl(node.name.c_str());
    if (!control) {
        qWarning("skin element skipped: %s", node.name.c_str());
        return nullptr;
    }
    // The manager is set before the attributes, so an attribute that needs it can already reach
    // it.
    if (manager) control->SetManager(manager);
    for (const auto& [name, value] : node.attributes) control->SetAttribute(name, value);
    auto* container = dynamic_cast<CContainerUI*>(control);
    for (const SkinNode& child : node.children) {
        // Children of a control that is no container are not built at all. A child that yields
        // null is left out with its whole subtree, while its siblings are still built.
        if (!container) break;
        if (CControlUI* sub = Build(child, callback, manager)) container->Add(sub);
    }
    return control;
}

}  // namespace lumavo::ui
