// The updater's sequence: up to three attempts to download the package into the "update" folder
// of the program folder and verify it; a verified package is announced to the desktop client's
// main window (class "UIMainFrame") with WM_PACKAGE_DOWNLOADED. Runs on the calling thread.
#pragma once

#include "updater/DownloadOptions.h"
#include "updater/UpdateArgs.h"

namespace lumavo::estran {

inline constexpr unsigned kPackageDownloadedMessage = 3027;  // WM_USER + 2003
inline constexpr char kMainFrameClass[] = "UIMainFrame";
inline constexpr int kUpdateAttempts = 3;
inline constexpr int kUpdateSegments = 3;

// An address DownloadPackage cannot fetch ends at once with a line on standard error and exit
// code 1; nothing is created. Otherwise each attempt downloads (the joined file becomes the
// package file only when its SHA-1 matches), then lets the package file decide: a match is
// announced and ends the attempts, a mismatch deletes the file. Returns the program's exit code:
// 0 once a verified package was announced (or when there is no program folder to put it in); 1
// with "Estran: no verified package after 3 attempts" on standard error when no attempt gave one.
int RunUpdate(const UpdateArgs& args, const Timeouts& timeouts = {});

}  // namespace lumavo::estran
