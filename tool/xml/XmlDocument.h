#pragma once
// An XML document: its children are the processing instructions, comments and the root element.

#include "tool/xml/XmlNode.h"

struct XmlDocument : _tagXMLNode {
    // A document is its own document, so that everything added to it belongs to it.
    XmlDocument() {
        type = xmlDocument;
        document = this;
    }

    // Parses the root element and the markup that follows it, with `info` or, when none is
    // given, with the document's own parse settings.
    const wchar_t* Load(const wchar_t* position, XmlParseInfo* info = nullptr) override;
    // The first child that is an element, or null.
    _tagXMLNode* RootElement() const;

    XmlParseInfo parseInfo;
};
