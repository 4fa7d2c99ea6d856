/*
 * Closes a handle through its Closer when the owner is destroyed, reset or assigned to. Moves and
 * release() leave null behind, so a handle given away is not closed here, and neither null nor
 * INVALID_HANDLE_VALUE reaches the Closer.
 */
#pragma once
// Owning wrapper of one handle: get() gives the raw handle; reset() closes the one held.

#include <utility>

#include "platform/kernel/Handles.h"
#include "platform/kernel/WinTypes.h"

namespace platform {

struct CloseHandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

template <class Closer = CloseHandleCloser>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_handle, nullptr));
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return valid(m_handle); }
    // The caller has to close the returned handle from now on.
    HANDLE release() { return std::exchange(m_handle, nullptr); }
    // Stores the new handle before closing the old one. Passing the handle already held would
    // close it and still keep it.
    void reset(HANDLE handle = nullptr) {
        HANDLE old = std::exchange(m_handle, handle);
        if (valid(old)) {
            Closer()(old);
        }
    }

private:
    static bool valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

    HANDLE m_handle = nullptr;
};

}  // namespace platform
