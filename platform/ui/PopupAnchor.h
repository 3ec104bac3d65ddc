// Ties a popup to the control it opened from (a hover popup beside its button): tells when the
// pointer is over neither the popup, nor the control, nor the strip between the two (so the pointer
// may cross from the control into the popup), and when the control's window moves, hides or closes
// (the popup would be left behind). Each callback may delete the watch. Watches the application
// while it lives; GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>

class QWidget;

namespace lumavo::ui {

class PopupAnchor : public QObject {
public:
    PopupAnchor(QWidget* popup, QWidget* anchor, std::function<void()> pointerLeft,
                std::function<void()> anchorMoved);
    ~PopupAnchor() override;

    // Whether the screen point lies over the popup, the control or the strip between them.
    bool Covers(QPoint global) const;
    // Covers the pointer's place now.
    bool CoversPointer() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QRect OnScreen(const QWidget* widget);

    QPointer<QWidget> m_popup;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_anchorWindow;
    std::function<void()> m_pointerLeft;
    std::function<void()> m_anchorMoved;
};

}  // namespace lumavo::ui
