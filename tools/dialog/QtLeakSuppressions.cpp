// Linked into the tools' programs: Qt, fontconfig and the D-Bus connection Qt opens on X keep
// process-wide caches that they never free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6\nleak:libdbus-1\n";
}
