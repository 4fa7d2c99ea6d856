/*
 * Turns XML character references into characters and back by a linear search through a small
 * table, with free functions that use one shared table built on first use. Both directions make a
 * single pass over the input and never look again at what they have written.
 */
#include "tool/xml/XmlEntityTable.h"

#include <cwctype>

const XmlEntityTable& XmlEntityTable::Default() {
    static const XmlEntityTable table({{L'&', L"&amp;", 5},
                                       {L'"', L"&quot;", 6},
                                       {L'\'', L"&apos;", 6},
                                       {L'<', L"&lt;", 4},
                                       {L'>', L"&gt;", 4}});
    return table;
}

std::wstring XmlEntityTable::DecodeReferences(const std::wstring& text) const {
    std::wstring result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const XmlEntity* found = nullptr;
        for (const auto& entity : m_entities) {
            // An entity's length must equal that of its reference, or this never matches. Decoding
            // moves on past the match, so "&amp;lt;" gives "&lt;" and not "<".
            if (text.compare(pos, entity.length, entity.reference) == 0) {
                found = &entity;
                break;
            }
        }
        if (found) {
            result += found->character;
            pos += found->length;
        } else {
            result += text[pos++];
        }
    }
    return result;
}

std::wstring XmlEntityTable::EncodeReferences(const std::wstring& text) const {
    std::wstring result;
    result.reserve(text.size());
    // Only source characters are looked up, so the "&" of an inserted reference is not encoded
    // again: "a<b" becomes "a&lt;b".
    for (wchar_t c : text) {
        const XmlEntity* found = nullptr;
        for (const auto& entity : m_entities) {
            if (entity.character == c) {
                found = &entity;
                break;
            }
        }
        if (found) {
            result += found->reference;
        } else {
            result += c;
        }
    }
    return result;
}

std::wstring DecodeReferences(const std::wstring& text) {
    return XmlEntityTable::Default().DecodeReferences(text);
}

std::wstring EncodeReferences(const std::wstring& text) {
    return XmlEntityTable::Default().EncodeReferences(text);
}

bool IsBlank(const std::wstring& text) {
    for (wchar_t c : text) {
        if (!std::iswspace(static_cast<wint_t>(c))) {
            return false;
        }
    }
    return true;
}
