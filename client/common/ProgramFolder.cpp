/*
 * Builds the client's paths from a single root, so the skin folder and the window kit's folders
 * follow it.
 */
#include "client/common/ProgramFolder.h"

#include "platform/home/Home.h"
#include "platform/ui/CPaintManagerUI.h"

namespace veltro {

std::string ProgramFolder() { return lumavo::lumavo_home(); }

std::string ProgramPath(const std::string& relative) {
    std::string folder = ProgramFolder();
    // The root "/" already ends in a slash; another would give "//skin".
    if (folder != "/") folder += "/";
    return folder + relative;
}

std::string SkinFolder() { return ProgramPath("skin/VeltroRes"); }

void SetKitFolders() {
    using lumavo::ui::CPaintManagerUI;
    // The empty relative part leaves a trailing slash, which the two skin paths below rely on.
    const std::string instance = ProgramPath("");
    CPaintManagerUI::SetInstancePath(instance);
    CPaintManagerUI::SetResourcePath(instance + "skin");
    CPaintManagerUI::SetResourcePath(instance + "skin/VeltroRes");
}

}  // namespace veltro
