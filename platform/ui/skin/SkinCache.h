// Skins read once and kept: the window and item skins of one resource folder, by file name.
// A name must stay inside the folder; a file larger than the reader's limit is not read. A failed
// read is not cached (the next call tries again) and leaves its reason in `LastError`.
// One thread (the GUI thread) uses a cache.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/skin/SkinReader.h"

namespace lumavo::ui {

class SkinCache {
public:
    explicit SkinCache(std::string folder, SkinLimits limits = {});

    // The tree of `name` ("login.xml"), or null.
    std::shared_ptr<const SkinNode> Get(const std::string& name);
    // Forgets every tree (a reload reads the files again).
    void Clear() { m_trees.clear(); }

    const std::string& Folder() const { return m_folder; }
    const std::string& LastError() const { return m_lastError; }

private:
    std::string m_folder;
    SkinLimits m_limits;
    std::map<std::string, std::shared_ptr<const SkinNode>> m_trees;
    std::string m_lastError;
};

}  // namespace lumavo::ui
