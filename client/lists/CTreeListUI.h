// The common part of the two own row lists (contacts, call log): a tree of nodes over the kit's
// list rows, a class of elements the list refuses from outside, kinetic wheel scrolling, and rows
// that stay valid while a button inside them reports to the window (see ItemButtons.h).
// GUI thread only; the kit owns the list, the list owns its node tree and its rows.
#pragma once

#include <memory>

#include "client/lists/ItemButtons.h"
#include "client/lists/KineticScroll.h"
#include "client/lists/ListTreeNode.h"
#include "platform/ui/CListUI.h"

namespace lumavo::client {

class CTreeListUI : public ui::CListUI {
public:
    explicit CTreeListUI(const char* refusedClass);
    ~CTreeListUI() override;

    // The kit container's operations, refusing null and elements of the refused class.
    bool Add(ui::CControlUI* control) override;
    bool AddAt(ui::CControlUI* control, int index) override;
    bool Remove(ui::CControlUI* control) override;
    bool RemoveAt(int index) override;
    // Removes every row and starts a new node tree.
    void RemoveAll() override;

    void DoEvent(ui::TEventUI& event) override;

    ListTreeNode* Root() const { return m_root.get(); }
    const KineticScroll& Kinetic() const { return m_kinetic; }

protected:
    // Inserts `element` for `node` under `parent` (after the parent's last descendant, or first
    // under the root, or right after the parent), past the filters. Returns the node now owned by
    // the tree, or null when the list refused the row (the row and node are freed).
    ListTreeNode* InsertRow(std::unique_ptr<ListTreeNode> node, ListTreeNode* parent,
                            ui::CListContainerElementUI* element);
    ItemCallDepth& CallDepth() { return m_callDepth; }

private:
    bool Refuses(const ui::CControlUI* control) const;
    static std::unique_ptr<ListTreeNode> NewRoot();

    const char* m_refusedClass;
    std::unique_ptr<ListTreeNode> m_root;
    KineticScroll m_kinetic;
    ItemCallDepth m_callDepth;
};

}  // namespace lumavo::client
