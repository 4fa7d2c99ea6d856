#pragma once
// The tool's own XML tree and its tolerant reader. The reader parses a terminated wide text in
// one pass without validation: it keeps elements, attributes, text values, comments and CDATA
// sections, decodes the five predefined references, treats a backslash as an escape character in
// text and attribute values, stops quietly at the end of the text, and in force mode goes on
// after an end tag that does not match. It never reads past the terminating null.

#include <memory>
#include <string>
#include <vector>

#include "tool/xml/XmlAttribute.h"
#include "tool/xml/XmlParseInfo.h"
#include "tool/xml/XmlWriteOptions.h"

enum XmlNodeType {
    xmlElement = 0,
    xmlInstruction = 1,
    xmlComment = 2,
    xmlCdata = 3,
    xmlDocument = 4,
};

struct _tagXMLNode {
    _tagXMLNode() = default;
    _tagXMLNode(std::wstring name, std::wstring value) : name(std::move(name)), value(std::move(value)) {}
    virtual ~_tagXMLNode() = default;
    _tagXMLNode(const _tagXMLNode&) = delete;
    _tagXMLNode& operator=(const _tagXMLNode&) = delete;

    // Parses one element from the first "<" at or after `position` into this node. Returns the
    // position after what it consumed (the "<" of an end tag that belongs to the caller, or the
    // end of the text), or null on failure, with the first error recorded in `info`.
    virtual const wchar_t* Load(const wchar_t* position, XmlParseInfo* info);

    // Writing.
    std::wstring ToXml(XmlWriteOptions& options) const;
    std::wstring InnerText(const XmlWriteOptions& options) const;

    // Lookups; names compare exactly.
    XmlAttribute* FindAttribute(const std::wstring& attributeName) const;
    const std::wstring* AttributeValue(const std::wstring& attributeName) const;
    std::vector<XmlAttribute*> FindAttributes(const std::wstring& attributeName) const;
    std::size_t ChildCount() const { return children.size(); }
    _tagXMLNode* ChildAt(std::size_t index) const;
    std::vector<_tagXMLNode*> ChildrenCopy() const;
    std::vector<_tagXMLNode*> ChildrenNamed(const std::wstring& childName) const;
    _tagXMLNode* FirstChild(const std::wstring& childName) const;
    const std::wstring* FirstChildValue(const std::wstring& childName) const;
    std::wstring FirstChildText(const std::wstring& childName, const XmlWriteOptions& options) const;
    XmlAttribute* ChildAttribute(const std::wstring& childName,
                                 const std::wstring& attributeName) const;
    const std::wstring* ChildAttributeValue(const std::wstring& childName,
                                            const std::wstring& attributeName) const;
    // Depth first over the children (the node itself is not tested).
    _tagXMLNode* FindDescendant(const std::wstring& descendantName) const;
    XmlAttribute* AttributeAt(std::size_t index) const;

    // Building and editing.
    static std::unique_ptr<_tagXMLNode> NewNode(std::wstring nodeName, std::wstring nodeValue);
    static std::unique_ptr<XmlAttribute> NewAttribute(std::wstring attributeName,
                                                      std::wstring attributeValue);
    _tagXMLNode* AddChild(std::unique_ptr<_tagXMLNode> node);
    _tagXMLNode* AddChild(std::wstring nodeName, std::wstring nodeValue);
    XmlAttribute* AddAttribute(std::unique_ptr<XmlAttribute> attribute);
    XmlAttribute* AddAttribute(std::wstring attributeName, std::wstring attributeValue);
    bool RemoveChild(_tagXMLNode* node);
    bool RemoveAttribute(XmlAttribute* attribute);
    std::unique_ptr<_tagXMLNode> DetachChild(_tagXMLNode* node);
    std::unique_ptr<XmlAttribute> DetachAttribute(XmlAttribute* attribute);
    void CopyFrom(const _tagXMLNode& other);
    void CopyTree(const _tagXMLNode& other);
    _tagXMLNode* AddChildTree(const _tagXMLNode& other);
    // Destroys the children and attributes; name and value stay.
    void Clear();

    std::wstring name;
    std::wstring value;
    _tagXMLNode* parent = nullptr;
    std::vector<std::unique_ptr<_tagXMLNode>> children;
    std::vector<std::unique_ptr<XmlAttribute>> attributes;
    XmlNodeType type = xmlElement;
    _tagXMLNode* document = nullptr;

    // Comments, CDATA sections and processing instructions from `position` on; `storedInElement`
    // tells that a comment or section went to an enclosing element. Null when one of them holds
    // what XML does not allow (the error is in `info`).
    const wchar_t* ParseMarkupRun(const wchar_t* position, XmlParseInfo* info,
                                  bool& storedInElement);

private:
    const wchar_t* ParseAttributes(const wchar_t* position, XmlParseInfo* info,
                                   const wchar_t* end = nullptr);
    const wchar_t* ParseInstruction(const wchar_t* position, XmlParseInfo* info);
    const wchar_t* ParseSpecial(const wchar_t* position, XmlParseInfo* info, XmlNodeType kind,
                                bool& stored);
    // Reads a text into the value; false, with the error recorded, when XML allows it nowhere.
    bool ReadText(const wchar_t* start, const wchar_t* end, XmlParseInfo* info);
    // Whether the element name after the "<" at `open` is a name; otherwise records why not.
    bool NameAllowed(const wchar_t* open, const wchar_t* nameEnd, XmlParseInfo* info) const;
    // The element the reader is in: this node once it has its name, else the one holding it.
    const _tagXMLNode* Holder() const;
    // The text ended inside this element (unless a recorded error ended the parse).
    void NoteCutShort(XmlParseInfo* info) const;
    std::wstring AttributesToXml(const XmlWriteOptions& options) const;
};
