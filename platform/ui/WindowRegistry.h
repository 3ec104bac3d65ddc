// The live windows of this process by handle and by class name (FindWindow within the process).
// Handles count up from 1 and are never reused. Add, Remove and the window lookups run on the
// GUI thread; PortOf may be called from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace lumavo::winmsg {
class WindowPort;
}

namespace lumavo::ui {

class CWindowWnd;

namespace WindowRegistry {

HWND Add(CWindowWnd* window, std::shared_ptr<winmsg::WindowPort> port);
// A handle standing for the published window of `className` in another process.
HWND AddRemote(const std::string& className);
// The class of a remote handle; empty for others.
std::string RemoteClass(HWND handle);
void Remove(HWND handle);
// The port of a live window, or null.
std::shared_ptr<winmsg::WindowPort> PortOf(HWND handle);
// The live window of `handle`, or null.
CWindowWnd* Find(HWND handle);
// The first live top-level window whose class name is `className`, or null.
CWindowWnd* FindByClass(const std::string& className);
// The live windows whose owner (or parent) is `owner`, oldest first.
std::vector<HWND> OwnedBy(HWND owner);

}  // namespace WindowRegistry
}  // namespace lumavo::ui
