/*
 * Swaps ALSA's global error handler for an empty function; call_once makes concurrent first
 * callers wait until it is in place.
 */
#include "platform/sound/AlsaErrors.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace sound {
namespace {

void SilentAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&SilentAlsaHandler); });
}

}  // namespace sound
