// File and text utilities of the log file output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VYNFramework {

// Status results of the file utilities.
enum FileStatus : int {
    FILE_OK = 0,
    FILE_FAILED = 1,
    FILE_NOT_FOUND = 3,
    FILE_ACCESS_DENIED = 4,
};

// Creates every folder level named before a "/" in path (not the last level unless the path ends
// with "/"). Errors are ignored; always true.
bool make_dirs(const std::string& path);
// FILE_OK when path may be written (or on an unexpected error), FILE_ACCESS_DENIED, FILE_NOT_FOUND.
int path_is_writable(const std::string& path);
// The path_is_writable result when not FILE_OK; else deletes: FILE_OK, FILE_ACCESS_DENIED or
// FILE_NOT_FOUND.
int delete_file(const std::string& path);
// The path_is_writable result of from when not FILE_OK; else renames: FILE_OK, or prints
// "error:%d\n" with errno to standard output and gives FILE_FAILED. Never replaces an existing
// target.
int rename_file(const std::string& from, const std::string& to);
// dir, separator unless dir already ends with it, name.
std::string join_path(const std::string& dir, const std::string& name, char separator = '/');
// Names of the entries of dir but "." and ".."; FILE_OK, or FILE_FAILED when it cannot be listed.
int list_dir(const std::string& dir, std::vector<std::string>& names);
// Size in bytes; 0 when the file cannot be examined.
int64_t file_size(const std::string& path);
// The current working folder; empty on failure.
std::string current_dir();
// The pieces between separators, in order; empty pieces are skipped.
std::vector<std::string> split_string(const std::string& text, char separator);
// The text without leading and trailing blanks and tabs.
std::string trim_string(const std::string& text);

}  // namespace VYNFramework
