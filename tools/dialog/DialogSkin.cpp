/*
 * Turns a dialog table into the XML skin that the window kit reads. MakeDialogSkin writes the
 * window, the font, the caption band and the dialog area, and calls ItemSkin for each control in
 * table order. Sizes in dialog units pass through DialogRectToPixels, and texts from the table
 * pass through EscapeSkinText. The base units should be measured with DialogFont, which has the
 * same pixel size as the font written into the skin.
 */
#include "tools/dialog/DialogSkin.h"

#include <QFont>

#include "platform/ui/CPaintManagerUI.h"

namespace lumavo::tools {

namespace {

// Works through the input once, so the ampersands it inserts are not escaped again. Apostrophes
// can stay, since the attributes stand in double quotes.
std::string EscapeSkinText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Several kinds share an element, so the skin does not tell a default button from a plain one;
// that difference remains in the table alone.
const char* ElementOf(DialogItemKind kind) {
    switch (kind) {
        case DialogItemKind::DefaultButton:
        case DialogItemKind::Button: return "Button";
        case DialogItemKind::GroupBox: return "GroupBox";
        case DialogItemKind::Static:
        case DialogItemKind::StaticCentred: return "Text";
        case DialogItemKind::Edit: return "Edit";
        case DialogItemKind::MultiLineEdit: return "RichEdit";
        case DialogItemKind::CheckBox: return "CheckBox";
    }
    // Reached just for a value outside the enumeration. Without a default case, a compiler can
    // warn when a new kind is not handled.
    return "Control";
}

std::string ItemSkin(const DialogItem& item, DialogBaseUnits units) {
    const ui::SkinRect r = DialogRectToPixels(item.x, item.y, item.cx, item.cy, units);
    std::string xml = std::string("    <") + ElementOf(item.kind);
    // The id becomes the name by which the control is later found and its clicks are matched.
    // Items with id 0 get no name and cannot be looked up.
    if (item.id != 0) xml += " name=\"" + std::to_string(item.id) + "\"";
    if (!item.text.empty()) xml += " text=\"" + EscapeSkinText(item.text) + "\"";
    xml += " pos=\"" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "\"";
    switch (item.kind) {
        case DialogItemKind::DefaultButton:
        case DialogItemKind::Button: xml += " bkcolor=\"0xFFE1E1E1\""; break;
        case DialogItemKind::StaticCentred: xml += " align=\"center\""; break;
        // This sets the first state; later clicks change the control, not the table.
        case DialogItemKind::CheckBox: xml += item.checked ? " selected=\"true\"" : ""; break;
        default: break;
    }
    return xml + "/>\n";
}

}  // namespace

// Adding 36, half of 72, rounds to the nearest pixel: 11 points give (1056 + 36) / 72 = 15.
int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

QFont DialogFont(const DialogTemplate& dialog) {
    QFont font(ui::kDefaultFontFamily);
    font.setPixelSize(PointsToPixels(dialog.pointSize));
    return font;
}

std::string MakeDialogSkin(const DialogTemplate& dialog, DialogBaseUnits units) {
    const ui::SkinRect area = DialogRectToPixels(0, 0, dialog.cx, dialog.cy, units);
    // The area starts at 0,0, so its right and bottom edges are also its width and height.
    const std::string width = std::to_string(area.right);
    std::string xml = "<Window size=\"" + width + "," +
                      std::to_string(area.bottom + kDialogCaptionHeight) + "\" caption=\"0,0,0," +
                      std::to_string(kDialogCaptionHeight) + "\">\n";
    xml += "  <Font id=\"0\" size=\"" + std::to_string(PointsToPixels(dialog.pointSize)) +
           "\" default=\"true\"/>\n";
    xml += "  <VerticalLayout bkcolor=\"0xFFF0F0F0\">\n";
    xml += "   <HorizontalLayout height=\"" + std::to_string(kDialogCaptionHeight) +
           "\" bkcolor=\"0xFFFFFFFF\" inset=\"8,0,0,0\">\n";
    xml += "    <Label name=\"caption\" text=\"" + EscapeSkinText(dialog.caption) + "\"/>\n";
    xml += "    <Button name=\"" + std::string(kDialogCloseBox) + "\" text=\"×\" width=\"" +
           std::to_string(kDialogCaptionHeight + 10) + "\"/>\n";
    xml += "   </HorizontalLayout>\n";
    xml += "   <DialogArea height=\"" + std::to_string(area.bottom) + "\">\n";
    // Each item must give exactly one element, in this order, because the dialog later pairs
    // elements and controls by index.
    for (const DialogItem& item : dialog.items) xml += ItemSkin(item, units);
    xml += "   </DialogArea>\n  </VerticalLayout>\n</Window>\n";
    return xml;
}

}  // namespace lumavo::tools
