// Lists: CListUI holds rows (CListContainerElementUI with controls inside, CListLabelElementUI
// with one text) one under the other. A left press on a row selects it and sends "itemclick" and
// "itemselect" (wParam: the row index) from the list; a right press sends "itemrbuttonclick" from
// the row (wParam: its index, ptMouse: the window's client point). Texts are plain.
#pragma once

#include "platform/ui/CContainerUI.h"

namespace lumavo::ui {

class CListUI;

class CListContainerElementUI : public CHorizontalLayoutUI {
public:
    const char* GetClass() const override { return "ListContainerElementUI"; }
    int GetIndex() const;
    CListUI* GetOwner() const;
    bool IsSelected() const { return m_selected; }
    bool Select(bool select = true);
    void DoEvent(TEventUI& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CListUI;
    bool m_selected = false;
};

class CListLabelElementUI : public CListContainerElementUI {
public:
    const char* GetClass() const override { return "ListLabelElementUI"; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CListUI : public CVerticalLayoutUI {
public:
    CListUI();
    const char* GetClass() const override { return "ListUI"; }
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    int GetCurSel() const { return m_curSel; }
    bool SelectItem(int index);
    // Kept for the skins; list texts are never shown as markup.
    void SetShowHtml(bool show) { m_showHtml = show; }
    bool IsShowHtml() const { return m_showHtml; }
    void SetAttribute(const std::string& name, const std::string& value) override;
    void RemoveAll() override;
    bool Remove(CControlUI* control) override;

private:
    int m_curSel = -1;
    bool m_showHtml = false;
};

}  // namespace lumavo::ui
