// RelayTiming: the one time scale of the relay services and the probe. Every second of the relay
// timing (the 5 s steps, the 2000 and 10000 ms waits, every second of the settings) are scaled by it; rates
// stay per real second. Tests set 10 to 50 ms a second.
#pragma once

#include <cstdint>

namespace VYNFramework {

// Milliseconds in one second (1000 by default); also sets the probe's scale. Any thread.
void set_relay_second_ms(int ms);
int relay_second_ms();
// `ms` nominal milliseconds on the current scale (at least 1).
int relay_ms(int64_t ms);

}  // namespace VYNFramework
