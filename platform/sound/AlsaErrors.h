// ALSA's library prints its errors to stderr; our layer reports failures by its results instead.
#pragma once

namespace sound {

// Installs a silent error handler for the ALSA library (once per process).
void QuietAlsaErrors();

}  // namespace sound
