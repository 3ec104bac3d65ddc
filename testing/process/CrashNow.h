// The crash of the crash-handler tests' helper programs.
#pragma once

// Crashes with SIGSEGV: a null write, or raise where a sanitizer would take the write for its own
// report. Named and kept out of line, so that a dump's frames can be checked for it.
extern "C" void lumavo_crash_now();
