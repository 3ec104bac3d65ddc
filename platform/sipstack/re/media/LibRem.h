// librem's headers, after libre's (LibRe.h).
#pragma once

#include "platform/sipstack/re/LibRe.h"

#include <rem.h>

#undef min
#undef max
