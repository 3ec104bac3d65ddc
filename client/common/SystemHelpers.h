// The client's ways out to the system: the program folder, the autostart entry, starting other
// programs and URLs, re-encoding pictures, and the wall clock. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace veltro {

// The program folder (LUMAVO_HOME or the executable's folder, no trailing '/') into the buffer,
// cut to its size; false without a buffer.
bool GetModuleDir(char* buffer, size_t size);

// On: $XDG_CONFIG_HOME/autostart/Veltro.desktop starting the running program; off: the entry
// removed. 0 on success; errno when the folder cannot be made or the entry not removed (ENOENT
// when there is none); -errno when the entry cannot be written.
int SetAutoStart(bool on);
// Whether the autostart entry is there (however the user record remembers it).
bool AutoStartInstalled();
// The entry's Exec value for a program path: quoted and escaped by the Desktop Entry rules.
std::string DesktopExecValue(const std::string& program);

// Starts the program with the two arguments as they stand; 0 when it started, else -1.
int RunProgram(const std::string& program, const std::string& first, const std::string& second);
// Opens an http or https URL with xdg-open; 0 when it started, else -1 (other schemes,
// control characters and blanks are refused).
int OpenUrl(const std::string& url);

// Loads the picture (JPEG, PNG or BMP, by content), resamples it to exactly width x height
// (nearest pixel) and saves it as PNG when the source's extension is ".png" in any case, else as
// JPEG (quality 90). 0 on success, -1 for a missing path, a side outside 1 to 16,384 or any
// failure.
int ResizeImageFile(const std::string& source, const std::string& target, int width, int height);

// Seconds since 1970 of the wall clock (times and dates the client shows or stores).
int64_t WallClockSeconds();
// Tests: a clock of their own; an empty function restores the system's.
void SetWallClock(std::function<int64_t()> clock);

}  // namespace veltro
