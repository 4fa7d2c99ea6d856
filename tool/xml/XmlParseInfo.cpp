#include "tool/xml/XmlParseInfo.h"

#include "platform/kernel/Format.h"

void XmlParseInfo::SetError(const wchar_t* position, int code, std::wstring text) {
    if (errorOccurred) {
        return;
    }
    errorOccurred = true;
    errorPosition = position;
    errorCode = code;
    errorText = std::move(text);
}

void XmlParseInfo::NoteOpenAtEnd(const std::wstring& element) {
    if (openAtEnd.empty()) {
        openAtEnd = element;
    }
}

std::wstring XmlParseInfo::Problem() const {
    if (errorOccurred) {
        return errorText;
    }
    return openAtEnd.empty() ? std::wstring() : MustBeClosed(openAtEnd);
}

std::wstring XmlParseInfo::MustBeClosed(const std::wstring& element) {
    return platform::kernel::formatW(L"it must be closed with </%s>", element.c_str());
}
