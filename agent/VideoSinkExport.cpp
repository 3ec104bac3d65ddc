// One of libMorvik.so's two exports beyond the agent's API (LiveWindowsExport.cpp the other):
// where the window kit of this process registers the picture sink of a video window handle (the
// handles of SIP_SetVideoSetting), in place of the stack drawing into the window itself. Only in
// the library, on the real stack.
#include "agent/SipAgent.h"
#include "platform/sipstack/VideoSink.h"

MORVIK_API int SIP_SetVideoSink(int window, sipstack::IVideoSink* sink) {
    return sipstack::SetVideoSink(window, sink);
}
