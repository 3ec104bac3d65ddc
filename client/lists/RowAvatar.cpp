/*
 * Keeps one avatar source for all lists and asks it for each row's picture.
 */
#include "client/lists/RowControls.h"

namespace lumavo::client {

namespace {

RowAvatarSource& AvatarSource() {
    static RowAvatarSource source;  // GUI thread only
    return source;
}

}  // namespace

void SetRowAvatarSource(RowAvatarSource source) { AvatarSource() = std::move(source); }

std::string RowAvatarImage(const std::string& headUrl, const std::string& userId, bool faded) {
    // An empty std::function throws when called, so it is tested first.
    if (headUrl.empty() || !AvatarSource()) return {};
    return AvatarSource()(headUrl, userId, faded);
}

}  // namespace lumavo::client
