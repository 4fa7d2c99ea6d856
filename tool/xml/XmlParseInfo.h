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
    static constexpr int errorEncoding = 5;        // the file is in an encoding the tool does not read
    // Markup no XML reader takes, which this one would otherwise read as something else: a tag
    // running on through the next, a command vanishing into a comment.
    static constexpr int errorNoName = 6;          // a "<" that no name follows
    static constexpr int errorCharacter = 7;       // a character XML does not allow where it stands

    bool trimValue = false;
    bool decodeReferences = true;
    const XmlEntityTable* entities = &XmlEntityTable::Default();
    // 0 turns escaping off.
    wchar_t escape = L'\\';
    bool forceParse = false;
    // The start of the text, when the caller gives it: an error then tells its line.
    const wchar_t* source = nullptr;

    bool errorOccurred = false;
    const wchar_t* errorPosition = nullptr;
    int errorCode = errorNone;
    std::wstring errorText;
    // The line of the error, counted from 1 in `source`; 0 when the parse was not given its source.
    int errorLine = 0;
    // The innermost element the text ended in, still open; empty when every element begun was
    // closed. The reader accepts such a text without an error; a caller that needs the whole
    // document (a command list cut short must not run) refuses it.
    std::wstring openAtEnd;

    // Records the first error only, with its line when the source is known.
    void SetError(const wchar_t* position, int code, std::wstring text);
    // Records the innermost open element only (the first one noted).
    void NoteOpenAtEnd(const std::wstring& element);
    // Why the text is no whole document: the error (after its line, when known), or the element
    // it ended in; empty when whole.
    std::wstring Problem() const;
    // The text of an element that must still be closed.
    static std::wstring MustBeClosed(const std::wstring& element);
    // The texts of a character (as `shown`) that XML does not allow where it stands, and of a "<"
    // that no name follows, in `element` (empty: outside every element).
    static std::wstring NotAllowed(const std::wstring& shown, const std::wstring& element);
    static std::wstring NoName(const std::wstring& element);
};
