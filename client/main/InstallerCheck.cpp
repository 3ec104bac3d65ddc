/*
 * Scans a folder for packages, keeps the one with the highest file version above the program's
 * own, and launches it when the user agrees. OfferInstallerUpdate starts the chain, OfferPackage
 * asks and spawns, and CheckUpdateAgainst does the scan. Results travel through two output
 * strings; the path must come in empty, because the scan reads its success from it.
 */
#include "client/main/InstallerCheck.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>

#include "client/common/ClientLog.h"
#include "client/common/FileVersionInfo.h"
#include "client/common/ProgramFolder.h"
#include "client/common/Spawn.h"
#include "platform/ui/MessageBox.h"
#include "platform/version/VersionNote.h"

namespace veltro {

namespace {

// Owned by the user and writable by nobody else.
bool OwnedAndPrivate(const struct stat& info) {
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// stat follows a symbolic link, so a linked folder is judged by the owner and mode of its target.
bool IsSafeFolder(const std::string& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && OwnedAndPrivate(info);
}

// lstat does not follow links, so a symbolic link fails the regular-file test and is skipped.
bool IsSafePackage(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && OwnedAndPrivate(info);
}

bool HasExeSuffix(const char* name) {
    const size_t length = std::strlen(name);
    // The length test comes first so that the pointer cannot start before the name. The comparison
    // ignores case, so "Setup.EXE" passes.
    return length >= 4 && ::strcasecmp(name + length - 4, ".exe") == 0;
}

VersionParts FileVersionOf(const std::string& path) {
    CFileVersionInfo info;
    info.Load(path);
    return info.fileVersion;
}

}  // namespace

int CheckUpdateAgainst(const char* folderText, const VersionParts& programVersion,
                       std::string& packagePath, std::string& versionText) {
    if (!folderText || !*folderText) return -1;
    const std::string folder = folderText;
    VELTRO_LOG("start check update dir:%s", folder.c_str());
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        VELTRO_LOG("end check update dir not exist");
        return -1;
    }
    if (!IsSafeFolder(folder)) {
        VELTRO_LOG("end check update dir not private");
        return -1;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return -1;
    VersionParts best{};
    while (const dirent* entry = ::readdir(dir)) {
        if (!HasExeSuffix(entry->d_name)) continue;
        const std::string path = folder + "/" + entry->d_name;
        VELTRO_LOG("Find a package:'%s'", path.c_str());
        if (!IsSafePackage(path)) continue;
        const VersionParts version = FileVersionOf(path);
        if (version > programVersion && version > best) {
            best = version;
            packagePath = path;
            versionText = lumavo::version::FormatVersion(version);
        }
    }
    ::closedir(dir);
    VELTRO_LOG("end check update from directory, package:%s!!!", packagePath.c_str());
    return packagePath.empty() ? -1 : 0;
}

int CheckUpdate2(const char* folder, std::string& packagePath, std::string& versionText) {
    return CheckUpdateAgainst(folder, FileVersionOf("/proc/self/exe"), packagePath, versionText);
}

bool OfferPackage(const std::string& folder, const VersionParts& programVersion) {
    std::string path;
    std::string version;
    if (CheckUpdateAgainst(folder.c_str(), programVersion, path, version) != 0) return false;
    const std::string question = "检查到Lumavo有新版本" + version + "，是否立即安装。";
    const int answer = lumavo::ui::MessageBox(nullptr, question.c_str(), "Lumavo",
                                              lumavo::ui::MB_OKCANCEL | lumavo::ui::MB_ICONQUESTION);
    if (answer != static_cast<int>(lumavo::ui::IDOK)) return false;
    return SpawnDetached({path, "/S"}, folder) > 0;
}

void OfferInstallerUpdate() {
    // _exit skips destructors and exit handlers. After a refusal or a failed launch the function
    // returns and start-up goes on.
    if (OfferPackage(ProgramPath("update"), FileVersionOf("/proc/self/exe"))) ::_exit(0);
}

}  // namespace veltro
