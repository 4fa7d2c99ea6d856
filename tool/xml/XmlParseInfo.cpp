/*
 * Keeps the report of one parse and turns it into a message. The first error and the first open
 * element noted are never replaced, so a record reused for another parse would still report the
 * earlier one. An error takes precedence over an open element when the message is built.
 */
#include "tool/xml/XmlParseInfo.h"

#include <algorithm>

#include "platform/kernel/Format.h"

void XmlParseInfo::SetError(const wchar_t* position, int code, std::wstring text) {
    if (errorOccurred) {
        return;
    }
    errorOccurred = true;
    errorPosition = position;
    errorCode = code;
    errorText = std::move(text);
    if (source && position && position >= source) {
        errorLine = 1 + static_cast<int>(std::count(source, position, L'\n'));
    }
}

void XmlParseInfo::NoteOpenAtEnd(const std::wstring& element) {
    // The innermost element is kept only if inner elements are noted before those around them.
    if (openAtEnd.empty()) {
        openAtEnd = element;
    }
}

std::wstring XmlParseInfo::Problem() const {
    if (errorOccurred) {
        return errorLine > 0
                   ? platform::kernel::formatW(L"line %d: %s", errorLine, errorText.c_str())
                   : errorText;
    }
    return openAtEnd.empty() ? std::wstring() : MustBeClosed(openAtEnd);
}

namespace {

std::wstring in(const std::wstring& element) {
    return element.empty() ? std::wstring() : platform::kernel::formatW(L", in <%s>", element.c_str());
}

}  // namespace

std::wstring XmlParseInfo::NotAllowed(const std::wstring& shown, const std::wstring& element) {
    return shown + L" where XML allows none" + in(element);
}

std::wstring XmlParseInfo::NoName(const std::wstring& element) {
    return L"\"<\" with no name after it" + in(element);
}

std::wstring XmlParseInfo::MustBeClosed(const std::wstring& element) {
    return platform::kernel::formatW(L"it must be closed with </%s>", element.c_str());
}
