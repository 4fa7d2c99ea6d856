#pragma once
// One attribute of an XML element.

#include <string>

struct _tagXMLNode;

struct XmlAttribute {
    std::wstring name;
    std::wstring value;
    _tagXMLNode* owner = nullptr;
};
