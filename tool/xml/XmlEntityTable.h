#pragma once
// Character references of the XML reader: a character and the reference that stands for it.

#include <string>
#include <vector>

struct XmlEntity {
    wchar_t character;
    std::wstring reference;  // at most 10 characters, "&lt;"
    std::size_t length;
};

class XmlEntityTable {
public:
    explicit XmlEntityTable(std::vector<XmlEntity> entities) : m_entities(std::move(entities)) {}

    // The program's table: &amp; &quot; &apos; &lt; &gt;, in that order.
    static const XmlEntityTable& Default();

    // At each position the first entity (in table order) whose whole reference starts there is
    // replaced by its character; everything else is copied.
    std::wstring DecodeReferences(const std::wstring& text) const;
    // Every character that has an entity is replaced by its reference.
    std::wstring EncodeReferences(const std::wstring& text) const;

private:
    std::vector<XmlEntity> m_entities;
};

std::wstring DecodeReferences(const std::wstring& text);
std::wstring EncodeReferences(const std::wstring& text);
// True for an empty text or one of white space only.
bool IsBlank(const std::wstring& text);
