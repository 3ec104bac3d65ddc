// The window handles of this process that exist as objects: a handle enters when it is made and
// leaves with its last release, so that a value of unknown origin can be checked before it is
// used as a handle. The window kit's handles and message windows keep their reference counts
// through `Drop`, which takes a handle out of the table in the same step as its count reaches 0.
//
// One table per process: a binary that exports kLiveWindowsLender (the call agent's library) lends
// its table to every binary of the process. Each use looks for the lender until it is found (a
// binary may make handles before the lender is loaded): until then the binary keeps its own table,
// says so once on stderr, and moves its handles into the lent table when it finds it. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/winmsg/Window.h"

namespace lumavo::winmsg::LiveWindows {

// The name of the exported `void* ()` that lends a binary's table (LocalTable) to the process.
inline constexpr char kLiveWindowsLender[] = "LumavoLiveWindows";

// A new handle (with its first reference) enters the table.
void Add(IWindow* window);
// Drops one of `refs`, the handle's reference count; true when it was the last: the handle has
// left the table and its caller frees it.
bool Drop(IWindow* window, std::atomic<int>& refs);
// Takes a reference of the handle `value` stands for when it is in the table; false, touching
// nothing, for any other value.
bool Hold(uintptr_t value);
// This binary's own table, for the lender.
void* LocalTable();

}  // namespace lumavo::winmsg::LiveWindows
