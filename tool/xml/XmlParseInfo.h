#pragma once
// Settings of one parse and the report of its first error. A default-constructed record holds
// the program-wide defaults every caller uses; each parse gets its own record, so that its error
// report is its own.

#include <string>

#include "tool/xml/XmlEntityTable.h"

struct XmlParseInfo {
    // Error codes.
    static constexpr int errorNone = 0;
    static constexpr int errorNotClosed = 1;       // "/" not followed by ">"
    static constexpr int errorMissingEndTag = 2;   // the text ends inside an end tag
    static constexpr int errorMismatch = 3;        // the end tag names another element
    static constexpr int errorAttribute = 4;       // an attribute name with nothing after it

    bool trimValue = false;
    bool decodeReferences = true;
    const XmlEntityTable* entities = &XmlEntityTable::Default();
    // 0 turns escaping off.
    wchar_t escape = L'\\';
    bool forceParse = false;
    const wchar_t* source = nullptr;

    bool errorOccurred = false;
    const wchar_t* errorPosition = nullptr;
    int errorCode = errorNone;
    std::wstring errorText;

    // Records the first error only.
    void SetError(const wchar_t* position, int code, std::wstring text);
};
