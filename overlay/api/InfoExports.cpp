// The version text and the location texts of the login answer (getVersionInfo, getDomain,
// getMappedDomain, getIsp, getMappedIsp).
#include <cstring>
#include <string>

#include "Globals.h"
#include "api/VYNClient.h"
#include "node/Client.h"

using namespace VYNFramework;

namespace {

// Copies `text` with its zero when the buffer holds both (0), else INVALID_PARAM with nothing
// copied; *size becomes the text's length either way. INVALID_PARAM, nothing written, for a
// null buffer or size.
int copy_text_out(const std::string& text, char* buffer, int* size) {
    if (buffer == nullptr || size == nullptr) return INVALID_PARAM;
    const int length = static_cast<int>(text.size());
    const bool fits = *size > length;
    if (fits) std::memcpy(buffer, text.c_str(), text.size() + 1);
    *size = length;
    return fits ? SUCCESS : INVALID_PARAM;
}

// INVALID_STATE (size untouched) when the item came in no login answer since the last clear,
// NO_DATA when it came empty, else the text by the buffer rule.
int login_item_out(Client::LoginItem item, char* buffer, int* size) {
    if (buffer == nullptr || size == nullptr) return INVALID_PARAM;
    std::string text;
    if (!g_client.answered_item(item, &text)) return INVALID_STATE;
    if (text.empty()) return NO_DATA;
    return copy_text_out(text, buffer, size);
}

}  // namespace

int getVersionInfo(char* buffer, int* size) {
    const std::string version = std::string("v") + kLibraryVersion + " svn:" + kLibraryRevision;
    return copy_text_out(version, buffer, size);
}

int getDomain(char* buffer, int* size) {
    return login_item_out(Client::ITEM_DOMAIN, buffer, size);
}

int getMappedDomain(char* buffer, int* size) {
    return login_item_out(Client::ITEM_MAPPED_DOMAIN, buffer, size);
}

int getIsp(char* buffer, int* size) {
    return login_item_out(Client::ITEM_ISP, buffer, size);
}

int getMappedIsp(char* buffer, int* size) {
    return login_item_out(Client::ITEM_MAPPED_ISP, buffer, size);
}
