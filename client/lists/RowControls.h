// Helpers of the row builders: finding a control by name inside a built row, and the picture
// texts of avatars (through the client's image paths).
#pragma once

#include <functional>
#include <string>

#include "platform/ui/CButtonUI.h"

namespace lumavo::client {

// The first control named `name` in the subtree of `root` (root included), or null.
ui::CControlUI* FindRowControl(ui::CControlUI* root, const std::string& name);

template <class T>
T* FindRowControlAs(ui::CControlUI* root, const std::string& name) {
    return dynamic_cast<T*>(FindRowControl(root, name));
}

// The same picture as normal, hot and pushed image of a button.
void SetButtonImages(ui::CButtonUI* button, const std::string& image);

// The image text of a row's avatar (downloaded from `headUrl`, stored under `userId`), plain or
// faded; empty when the URL is empty or the file does not exist. The client installs the source
// (its image paths); without one rows keep the skin's picture.
using RowAvatarSource = std::function<std::string(const std::string& headUrl, const std::string& userId, bool faded)>;
void SetRowAvatarSource(RowAvatarSource source);
std::string RowAvatarImage(const std::string& headUrl, const std::string& userId, bool faded);

}  // namespace lumavo::client
