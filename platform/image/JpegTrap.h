// The error manager of libjpeg for the readers and writers here: errors (and, for readers,
// corrupt-data warnings) jump back to the setjmp of the member that made the libjpeg call; no
// message is printed.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace lumavo::image {

struct JpegTrap {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] inline void JpegTrapExit(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegTrap*>(info->err)->jump, 1);
}

inline void JpegTrapSilence(j_common_ptr) {}

// Corrupt-data warnings (level -1: premature end, bad Huffman code) count as errors.
inline void JpegTrapCorruptIsError(j_common_ptr info, int level) {
    if (level < 0) JpegTrapExit(info);
}

// Installs the trap as the object's error manager.
inline jpeg_error_mgr* ArmJpegTrap(JpegTrap& trap, bool corruptIsError) {
    jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
    manager->error_exit = JpegTrapExit;
    manager->output_message = JpegTrapSilence;
    if (corruptIsError) manager->emit_message = JpegTrapCorruptIsError;
    return manager;
}

}  // namespace lumavo::image
