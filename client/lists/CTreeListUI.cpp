/*
 * Filters rows by class, inserts tree rows, and feeds wheel and timer events to the kinetic
 * scroll. Outside calls pass Refuses before they reach the kit's list, while InsertRow calls the
 * kit directly, since a subclass may build rows of the very class it refuses. RemoveAll swaps the
 * whole node tree, so node pointers held from before it are invalid.
 */
#include "client/lists/CTreeListUI.h"

#include <cstring>

namespace lumavo::client {

CTreeListUI::CTreeListUI(const char* refusedClass) : m_refusedClass(refusedClass), m_root(NewRoot()) {
    SetShowHtml(true);
}

CTreeListUI::~CTreeListUI() = default;

std::unique_ptr<ListTreeNode> CTreeListUI::NewRoot() {
    auto root = std::make_unique<ListTreeNode>();
    root->level = -1;
    root->folder = true;
    return root;
}

bool CTreeListUI::Refuses(const ui::CControlUI* control) const {
    return !control || std::strcmp(control->GetClass(), m_refusedClass) == 0;
}

bool CTreeListUI::Add(ui::CControlUI* control) { return !Refuses(control) && ui::CListUI::Add(control); }

bool CTreeListUI::AddAt(ui::CControlUI* control, int index) {
    return !Refuses(control) && ui::CListUI::AddAt(control, index);
}

bool CTreeListUI::Remove(ui::CControlUI* control) {
    return !Refuses(control) && ui::CListUI::Remove(control);
}

bool CTreeListUI::RemoveAt(int index) {
    ui::CControlUI* control = GetItemAt(index);
    return !Refuses(control) && ui::CListUI::Remove(control);
}

void CTreeListUI::RemoveAll() {
    // During a button's call the pressed row must survive, so this empties m_items first and the
    // kit's RemoveAll finds no rows to free.
    if (m_callDepth.Inside()) ReleaseItemsLater(m_items, *this);
    ui::CListUI::RemoveAll();
    m_root = NewRoot();
}

void CTreeListUI::DoEvent(ui::TEventUI& event) {
    if (PassMouseWhenDisabled(*this, event, [this](ui::TEventUI& e) { ui::CVerticalLayoutUI::DoEvent(e); })) {
        return;
    }
    if (event.Type == ui::UIEVENT_SCROLLWHEEL) {
        m_kinetic.Wheel(*this, event.wParam);
        return;
    }
    if (event.Type == ui::UIEVENT_TIMER && event.wParam == KineticScroll::kTimerId) {
        m_kinetic.Step(*this);
        return;
    }
    ui::CListUI::DoEvent(event);
}

ListTreeNode* CTreeListUI::InsertRow(std::unique_ptr<ListTreeNode> node, ListTreeNode* parent,
                                     ui::CListContainerElementUI* element) {
    int position = 0;
    // With one title and two contacts in rows 0 to 2, a new title or a third contact both land at
    // 3.
    if (!parent->children.empty()) {
        position = GetItemIndex(parent->LastDescendant()->element) + 1;
    } else if (parent != m_root.get()) {
        position = GetItemIndex(parent->element) + 1;
    }
    // The node joins the tree only once the list has taken the row, so a refusal leaves the tree
    // unchanged.
    if (!ui::CListUI::AddAt(element, position)) {
        delete element;
        return nullptr;
    }
    node->parent = parent;
    node->element = element;
    parent->children.push_back(std::move(node));
    return parent->children.back().get();
}

}  // namespace lumavo::client
