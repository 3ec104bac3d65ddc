/*
 * Keeps one window pointer per SubWindow kind and hands out a writable reference to it.
 */
#include "client/mainframe/SubWindows.h"

#include <array>

namespace veltro {

namespace {

std::array<lumavo::ui::CWindowWnd*, static_cast<size_t>(SubWindow::Count)> g_subWindows{};

}  // namespace

lumavo::ui::CWindowWnd*& SubWindowSlot(SubWindow kind) { return g_subWindows[static_cast<size_t>(kind)]; }

}  // namespace veltro
