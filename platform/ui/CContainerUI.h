// Containers: children laid over one another (CContainerUI, each on the whole area less the inset,
// held within its fixed size), vertically (CVerticalLayoutUI), horizontally (CHorizontalLayoutUI) or in
// columns (CTileLayoutUI). Children are owned by their container.
#pragma once

#include "platform/ui/CControlUI.h"

class QLayout;
class QGridLayout;

namespace lumavo::ui {

class CContainerUI : public CControlUI {
public:
    CContainerUI();
    const char* GetClass() const override { return "ContainerUI"; }

    virtual bool Add(CControlUI* control);
    // Inserts before the item at `index` (0..count); false for a null control or a bad index.
    virtual bool AddAt(CControlUI* control, int index);
    virtual bool Remove(CControlUI* control);
    // Removes and frees the item at `index`; false when there is none.
    virtual bool RemoveAt(int index);
    virtual void RemoveAll();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;

    // Scrolling of the content inside the container (cx unused, cy down from the top).
    int GetScrollPos() const { return m_scrollY; }
    int GetScrollRange() const;
    void SetScrollPos(int cx, int cy);

    void SetAttribute(const std::string& name, const std::string& value) override;

protected:
    struct Vertical {};
    explicit CContainerUI(Vertical);
    explicit CContainerUI(QLayout* layout);
    virtual void PlaceItems();
    // Lets the container be smaller than its content (lists that scroll).
    void SetScrollable();
    const int& ScrollSlot() const { return m_scrollY; }
    std::vector<CControlUI*> m_items;

private:
    QLayout* m_layout = nullptr;
    int m_scrollY = 0;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    CVerticalLayoutUI() : CContainerUI(Vertical{}) {}
    const char* GetClass() const override { return "VerticalLayoutUI"; }
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    CHorizontalLayoutUI();
    const char* GetClass() const override { return "HorizontalLayoutUI"; }
};

class CTileLayoutUI : public CContainerUI {
public:
    CTileLayoutUI();
    const char* GetClass() const override { return "TileLayoutUI"; }
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    void RemoveAll() override;
    void SetColumns(int columns);
    int GetColumns() const { return m_columns; }
    void SetAttribute(const std::string& name, const std::string& value) override;

protected:
    void PlaceItems() override;

private:
    QGridLayout* m_grid = nullptr;
    int m_columns = 1;
};

}  // namespace lumavo::ui
