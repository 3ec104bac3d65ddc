// Veltro, the desktop client.
#include <QApplication>

#include "client/biz/BizExports.h"
#include "client/main/BizProduct.h"
#include "client/main/StartUp.h"

// Qt, fontconfig and the D-Bus connection Qt opens on X keep process-wide caches never freed.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6\nleak:libdbus-1\n";
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bizlib::SetBizExports(veltro::ProductBizExports());
    return veltro::WinMain();
}
