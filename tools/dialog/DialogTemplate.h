// A dialog resource as a table: caption, font, size and controls in dialog units. The tools'
// dialogs are built from such tables on the window kit (ResourceDialog).
#pragma once

#include <string>
#include <vector>

namespace lumavo::tools {

enum class DialogItemKind {
    DefaultButton,  // the push button Enter acts on
    Button,
    GroupBox,
    Static,         // left aligned
    StaticCentred,
    Edit,           // one line
    MultiLineEdit,  // takes the Return key
    CheckBox,       // automatic; `checked` is its first state
};

struct DialogItem {
    int id = 0;  // 0 for none
    DialogItemKind kind = DialogItemKind::Static;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    bool checked = false;
};

struct DialogTemplate {
    std::string caption;
    int pointSize = 9;
    int cx = 0, cy = 0;  // dialog units
    std::vector<DialogItem> items;
};

}  // namespace lumavo::tools
