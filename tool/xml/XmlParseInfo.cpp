#include "tool/xml/XmlParseInfo.h"

void XmlParseInfo::SetError(const wchar_t* position, int code, std::wstring text) {
    if (errorOccurred) {
        return;
    }
    errorOccurred = true;
    errorPosition = position;
    errorCode = code;
    errorText = std::move(text);
}
