// libMorvik.so's overlay imports: the overlay client library it links, bound when it loads.
#include "agent/overlay/LibraryVYNImports.h"

namespace morvik {
namespace {

[[maybe_unused]] const bool g_overlayLibraryBound = [] {
    InstallLibraryVYNImports();
    return true;
}();

}  // namespace
}  // namespace morvik
