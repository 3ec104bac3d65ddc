/*
 * Parses a skin with pugixml and copies its elements into SkinNode values, so nothing of the
 * parser's document outlives the call. The size is checked before parsing, depth and element count
 * during the copy.
 */
#include "platform/ui/skin/SkinReader.h"

#include <pugixml.hpp>

namespace lumavo::ui {
namespace {

struct TreeCopy {
    const SkinLimits& limits;
    size_t nodes = 0;
    std::string error;

    bool Copy(const pugi::xml_node& from, SkinNode& to, size_t depth) {
        // The top element has depth 0, so a maxDepth of 2 admits three levels.
        if (depth > limits.maxDepth) {
            error = "skin nested too deep";
            return false;
        }
        // The count runs across the whole recursion, not per parent.
        if (++nodes > limits.maxNodes) {
            error = "skin has too many elements";
            return false;
        }
        to.name = from.name();
        for (const pugi::xml_attribute& a : from.attributes()) {
            to.attributes.emplace_back(a.name(), a.value());
        }
        for (const pugi::xml_node& child : from.children()) {
            // Text between elements is also a child node in pugixml; it is left out of the tree
            // and the count.
            if (child.type() != pugi::node_element) continue;
            to.children.emplace_back();
            // The reference to back() stays valid because the recursion grows only the child's own
            // vectors.
            if (!Copy(child, to.children.back(), depth + 1)) return false;
        }
        return true;
    }
};

}  // namespace

SkinReadResult ReadSkin(std::string_view text, const SkinLimits& limits) {
    SkinReadResult result;
    if (text.size() > limits.maxBytes) {
        result.error = "skin too large";
        return result;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        result.error = std::string("skin not well-formed: ") + parsed.description() + " at " +
                       std::to_string(parsed.offset);
        return result;
    }
    const pugi::xml_node top = doc.document_element();
    if (!top) {
        result.error = "skin has no element";
        return result;
    }
    auto root = std::make_unique<SkinNode>();
    TreeCopy copy{limits, 0, {}};
    if (!copy.Copy(top, *root, 0)) {
        result.error = copy.error;
        return result;
    }
    result.root = std::move(root);
    return result;
}

}  // namespace lumavo::ui
