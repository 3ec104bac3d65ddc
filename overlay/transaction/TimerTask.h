// TimerTask: the common base of the engine's timer owners (the transaction manager, the value
// store's manager).
#pragma once

#include "timer/VYNTimerTask.h"

namespace VYNFramework {

class TimerTask : public VYNTimerTask {};

}  // namespace VYNFramework
