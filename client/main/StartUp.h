// The life of the Veltro process on its one UI thread (a QApplication exists already):
// "application start.", the installer check, the single-instance rule, the kit's folders, the
// crash handler, the business services, the login window, the message loop and the shut-down in
// reverse order. Answers 0 on every path.
#pragma once

namespace veltro {

int WinMain();

}  // namespace veltro
