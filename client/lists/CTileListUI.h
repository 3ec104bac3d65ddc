// The common part of the two own tile lists (search results, album photos): kinetic wheel
// scrolling, dragging the content with the left button and a flick after release, columns that
// follow the list's width, and tiles that stay valid while a button inside them reports to the
// window (see ItemButtons.h). GUI thread only; the kit owns the list, the list its tiles.
#pragma once

#include <functional>

#include "client/lists/ItemButtons.h"
#include "client/lists/KineticScroll.h"
#include "platform/ui/CContainerUI.h"

namespace lumavo::client {

class CTileListUI : public ui::CTileLayoutUI {
public:
    static constexpr uint32_t kCaptured = 0x40;

    CTileListUI();
    void RemoveAll() override;
    void DoEvent(ui::TEventUI& event) override;

    // Columns = width / the first tile's fixed width (at least 1; unchanged without tiles), then
    // the rectangle becomes the list's geometry.
    void SetPos(const ui::RECT& rect);

    bool IsCaptured() const { return (m_buttonState & kCaptured) != 0; }
    const KineticScroll& Kinetic() const { return m_kinetic; }
    // Where the pointer is, in the list's coordinates (tests replace the desktop's cursor).
    void SetPointerSource(std::function<ui::POINT()> source) { m_pointer = std::move(source); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    ItemCallDepth& CallDepth() { return m_callDepth; }

private:
    void ApplyColumns(int width);
    ui::POINT EventPoint(const ui::TEventUI& event) const;
    ui::POINT PointerNow() const;

    uint32_t m_buttonState = 0;
    ui::POINT m_last;
    KineticScroll m_kinetic;
    ItemCallDepth m_callDepth;
    std::function<ui::POINT()> m_pointer;
};

}  // namespace lumavo::client
