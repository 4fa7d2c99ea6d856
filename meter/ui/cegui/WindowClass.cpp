#include "meter/ui/cegui/WindowClass.h"

#include <charconv>
#include <cstdint>
#include <iterator>

#include "meter/core/FatalCheck.h"
#include "meter/core/Instance.h"

namespace cegui {

std::wstring registerWindowClass(WNDPROC procedure, UINT style) {
    // One name per procedure and style: "cegui:<procedure>:<style>" in hexadecimal. Every window a
    // view makes asks for it, so it is put together without a format object.
    char procedureDigits[2 * sizeof(std::uintptr_t)];
    char styleDigits[2 * sizeof(UINT)];
    const char* procedureEnd = std::to_chars(std::begin(procedureDigits), std::end(procedureDigits),
                                             reinterpret_cast<std::uintptr_t>(procedure), 16).ptr;
    const char* styleEnd = std::to_chars(std::begin(styleDigits), std::end(styleDigits), style, 16).ptr;
    std::wstring name = L"cegui:";
    name.append(static_cast<const char*>(procedureDigits), procedureEnd);
    name += L':';
    name.append(static_cast<const char*>(styleDigits), styleEnd);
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
