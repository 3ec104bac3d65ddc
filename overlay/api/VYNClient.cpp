// Exported C functions of the overlay client library.
#include "ResultCode.h"
