// Builds controls from a skin: a window skin ("Window" root: size, caption, roundcorner and Font
// elements go to the paint manager, its first control element becomes the root control) or an item
// skin (its root element is the control). Elements the kit does not know go to the callback; those
// it cannot make are skipped with a log line. A skin that cannot be read gives null and a log line.
// Skins are read once through the kit's skin cache.
#pragma once

#include <memory>
#include <string>

namespace lumavo::ui {

class CControlUI;
class CPaintManagerUI;
struct SkinNode;

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    // A control for an element name the kit does not know, or null.
    virtual CControlUI* CreateControl(const char* pstrClass) = 0;
};

class CDialogBuilder {
public:
    // `xml` is a skin file name in the resource folder, or the skin text itself when it starts
    // with '<'. `type` is unused (kept for the callers' signature).
    CControlUI* Create(const std::string& xml, const char* type = nullptr,
                       IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                       CControlUI* parent = nullptr);
    CControlUI* Create(const SkinNode& skin, IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                       CControlUI* parent = nullptr);
    const std::string& GetLastError() const { return m_error; }

    // A control of the kit for an element name, or null.
    static CControlUI* CreateKnownControl(const std::string& element);

private:
    CControlUI* Build(const SkinNode& node, IDialogBuilderCallback* callback, CPaintManagerUI* manager);

    std::string m_error;
};

}  // namespace lumavo::ui
