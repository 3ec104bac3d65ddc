// One node of a list's row tree: the root (level -1), group titles (level 0, folders) and rows
// (level 1). A node owns its children; the list owns the root.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lumavo::ui {
class CListContainerElementUI;
}

namespace lumavo::client {

struct ListTreeNode {
    ListTreeNode* parent = nullptr;
    int level = -1;
    bool folder = false;
    std::string text;
    ui::CListContainerElementUI* element = nullptr;  // none for the root; the list owns the row
    std::vector<std::unique_ptr<ListTreeNode>> children;

    // The last node of this subtree in row order (following the last child down).
    ListTreeNode* LastDescendant() {
        ListTreeNode* node = this;
        while (!node->children.empty()) node = node->children.back().get();
        return node;
    }
};

}  // namespace lumavo::client
