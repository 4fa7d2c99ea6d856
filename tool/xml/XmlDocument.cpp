/*
 * Loads a document by parsing the root as an ordinary node, and finds that root again among the
 * children.
 */
#include "tool/xml/XmlDocument.h"

const wchar_t* XmlDocument::Load(const wchar_t* position, XmlParseInfo* info) {
    XmlParseInfo* settings = info ? info : &parseInfo;
    auto root = std::make_unique<_tagXMLNode>();
    // Set before parsing: comments and instructions ahead of the root reach the document through
    // these, and so precede it in the children.
    root->parent = this;
    root->document = this;
    const wchar_t* p = root->Load(position, settings);
    if (!p) {
        return nullptr;
    }
    _tagXMLNode* added = AddChild(std::move(root));
    bool storedInElement = false;
    // What follows the root: comments and sections go to the document.
    return added->ParseMarkupRun(p, settings, storedInElement);
}

_tagXMLNode* XmlDocument::RootElement() const {
    for (const auto& child : children) {
        if (child->type == xmlElement) {
            return child.get();
        }
    }
    return nullptr;
}
