// Where a video area registers its presenter: the call stack's sink registry for a window handle
// (the stack hands each window's pictures to the sink registered for its handle; null
// unregisters and waits for a running OnFrame). By default the stack of this process, found by the
// name "SIP_SetVideoSink" once the call agent's library is loaded; tests install their own.
#pragma once

#include "platform/sipstack/VideoSink.h"

namespace lumavo::video {

using SinkRegistrar = int (*)(int handle, sipstack::IVideoSink* sink);

// Installs `registrar` (null restores the default). Any thread.
void SetSinkRegistrar(SinkRegistrar registrar);
// The installed registrar, else the stack's, else null (no call stack in this process).
SinkRegistrar CurrentSinkRegistrar();

}  // namespace lumavo::video
