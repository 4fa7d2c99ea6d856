#include "platform/desktop/Guid.h"

#include <cwchar>

#include "platform/kernel/Format.h"

int StringFromGUID2(const GUID& guid, LPWSTR buffer, int size) {
    std::wstring text = platform::kernel::formatW(
        L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3,
        guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
        guid.Data4[6], guid.Data4[7]);
    if (buffer == nullptr || size < static_cast<int>(text.size() + 1)) {
        return 0;
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size() + 1);
}
