#include "meter/ui/cegui/WindowClass.h"

#include <boost/format.hpp>

#include "meter/core/FatalCheck.h"
#include "meter/core/Instance.h"

namespace cegui {

std::wstring registerWindowClass(WNDPROC procedure, UINT style) {
    const std::wstring name =
        (boost::wformat(L"cegui:%p:%x") % reinterpret_cast<const void*>(procedure) % style).str();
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
