// crash_helper: installs the crash handler and crashes, for the crash layer's tests. Reports on
// standard output (from the callback: "dump <path> <id> <succeeded>"), then ends by its signal.
//
//   crash_helper <mode> <folder> [file name] [reporting program]
//   modes: segv, abort, throw, uninstalled (installs, uninstalls, then crashes), overflow (a
//   worker thread overflows its stack), twice (two threads crash at once)
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/crash/AltStack.h"
#include "platform/crash/CrashHandler.h"
#include "platform/crash/SignalSafe.h"
#include "testing/process/CrashNow.h"

namespace {

void say_raw(const char* text) {
    lumavo::crash::write_all(STDOUT_FILENO, text, std::strlen(text));
}

void report_dump(const char* dump_path, const char* id, void*, bool succeeded) {
    say_raw("dump ");
    say_raw(dump_path);
    say_raw(" ");
    say_raw(id);
    say_raw(succeeded ? " 1\n" : " 0\n");
}

}  // namespace

volatile bool g_keep_recursing = true;

extern "C" __attribute__((noinline)) int lumavo_recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (!g_keep_recursing) return frame[0];
    return lumavo_recurse(depth + 1) + frame[0];
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    lumavo::crash::InstallOptions options;
    options.folder = argv[2];
    if (argc > 3) options.file_name = argv[3];
    if (argc > 4) options.reporter = argv[4];
    options.callback = report_dump;
    if (!lumavo::crash::install(options)) return 3;
    say_raw("installed\n");
    if (mode == "segv") {
        lumavo_crash_now();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "throw") {
        throw std::runtime_error("not caught");
    } else if (mode == "uninstalled") {
        lumavo::crash::uninstall();
        lumavo_crash_now();
    } else if (mode == "overflow") {
        std::thread worker([] {
            lumavo::crash::ScopedAltStack alt_stack;
            lumavo_recurse(0);
        });
        worker.join();
    } else if (mode == "twice") {
        std::thread first(lumavo_crash_now);
        std::thread second(lumavo_crash_now);
        first.join();
        second.join();
    }
    return 4;
}
