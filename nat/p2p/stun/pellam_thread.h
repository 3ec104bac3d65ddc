// Registration of the calling thread with the pj layer, as every entry point that reaches the
// STUN engine does first.
#pragma once

#include "pj/types.h"

// Registers the calling thread without a name when it is not registered; the record lives as long
// as the thread. A failure prints "线程注册不成功 [failed]" on the standard output.
void pellam_register_this_thread();

// Registers the calling thread under `name` (a thread record that lives as long as the thread);
// a failure is logged "register thread to pjnath,thread name [%s]" at ER. Returns the status.
pj_status_t pellam_register_thread(const char* name);
