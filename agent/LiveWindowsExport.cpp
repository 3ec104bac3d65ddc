// libMorvik.so lends its table of live window handles to the process, so that the handles the
// window kit makes in the program are the ones SIP_BindWindows checks a value against.
#include "agent/SipAgent.h"
#include "platform/winmsg/LiveWindows.h"

MORVIK_API void* LumavoLiveWindows() { return lumavo::winmsg::LiveWindows::LocalTable(); }
