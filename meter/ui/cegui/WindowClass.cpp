#include "meter/ui/cegui/WindowClass.h"

#include <cstdint>

#include "meter/core/FatalCheck.h"
#include "meter/core/Instance.h"
#include "platform/kernel/Digits.h"

namespace cegui {

std::wstring registerWindowClass(WNDPROC procedure, UINT style) {
    // One name per procedure and style: "cegui:<procedure>:<style>" in hexadecimal. Every window a
    // view makes asks for it, so it is put together without a format object.
    std::wstring name = L"cegui:";
    platform::kernel::appendDigits(name, reinterpret_cast<std::uintptr_t>(procedure), 16);
    name += L':';
    platform::kernel::appendDigits(name, style, 16);
    WNDCLASSW info{};
    info.style = style;
    info.lpfnWndProc = procedure;
    info.hInstance = instance();
    info.lpszClassName = name.c_str();
    if (RegisterClassW(&info) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        reportWin32Failure("'RegisterClass(&info)' == 0", "window", __LINE__);
    }
    return name;
}

}  // namespace cegui
