// Posting a window message to the window of a class in another process of this user (in place of
// FindWindow + PostMessage).
#pragma once

#include <string>

#include "platform/ipc/WindowMessage.h"

namespace lumavo::ipc {

// True once the receiver of `className` has queued the message; false when no receiver listens,
// the runtime folder is unusable, or no answer came within a second. Any thread may call.
bool PostClassMessage(const std::string& className, const WindowMessage& message);

}  // namespace lumavo::ipc
