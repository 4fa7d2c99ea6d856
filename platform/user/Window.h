#pragma once
// One top-level window: where it lies on the screen, its procedure, its user data, its update
// region (a bounding rectangle in client coordinates) and the queue of the thread that owns it.

#include <memory>
#include <string>

#include "platform/user/ThreadQueue.h"
#include "platform/user/Windows.h"

namespace platform::user {

struct Window {
    HWND handle() const { return reinterpret_cast<HWND>(const_cast<Window*>(this)); }
    RECT clientRect() const { return {0, 0, rect.right - rect.left, rect.bottom - rect.top}; }

    std::wstring className;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};  // on the screen
    LONG_PTR userData = 0;
    bool visible = false;
    RECT update{0, 0, 0, 0};
    std::shared_ptr<ThreadQueue> queue;
};

}  // namespace platform::user
