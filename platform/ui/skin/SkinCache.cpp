/*
 * Serves skin trees by file name: a stored tree is answered at once, while a new name is checked,
 * read from the folder and parsed by ReadSkin. A success leaves an earlier error text in place, so
 * the null pointer, not LastError, tells of a failure.
 */
#include "platform/ui/skin/SkinCache.h"

#include <fstream>
#include <utility>

#include "platform/ui/skin/SkinAttributes.h"

namespace lumavo::ui {

SkinCache::SkinCache(std::string folder, SkinLimits limits)
    : m_folder(std::move(folder)), m_limits(limits) {}

std::shared_ptr<const SkinNode> SkinCache::Get(const std::string& name) {
    if (auto it = m_trees.find(name); it != m_trees.end()) return it->second;
    // The image-string rule for file names keeps the skin inside its folder.
    if (!ParseImageString(name) || name.find('=') != std::string::npos) {
        m_lastError = "skin name refused: " + name;
        return nullptr;
    }
    const std::string path = m_folder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_lastError = "skin not found: " + path;
        return nullptr;
    }
    std::string text;
    // Asking for one byte more than the limit lets a longer file arrive as maxBytes + 1 bytes,
    // which ReadSkin refuses by size instead of parsing a cut-off text.
    text.resize(m_limits.maxBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    SkinReadResult read = ReadSkin(text, m_limits);
    if (!read.root) {
        m_lastError = read.error + ": " + path;
        return nullptr;
    }
    std::shared_ptr<const SkinNode> tree = std::move(read.root);
    m_trees.emplace(name, tree);
    return tree;
}

}  // namespace lumavo::ui
