/*
 * Keeps a process-wide table of windows registered for device interface classes and sends them
 * WM_DEVICECHANGE when a change is reported. Registering hands out a numeric handle that
 * unregistering takes back, both under the table's mutex. An interface broadcast copies the
 * matching windows out of the table, releases the mutex and then sends; a volume broadcast ignores
 * the table and takes the windows that EnumWindows lists.
 */
#include "platform/desktop/DeviceNotifications.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel/LastError.h"

namespace {

// A window whose thread does not serve its messages holds a broadcast up this long at most.
constexpr DWORD broadcastTimeoutMs = 30000;

struct Registration {
    HWND window;
    GUID interfaceClass;
};

struct Registrations {
    std::mutex mutex;
    std::map<std::uintptr_t, Registration> entries;
    // Starts at 1 because the id itself becomes the handle, and 0 would read as the null that
    // reports failure.
    std::uintptr_t next = 1;
};

Registrations& registrations() {
    static Registrations instance;
    return instance;
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
    auto* header = static_cast<DEV_BROADCAST_HDR*>(filter);
    if (!recipient || !header || flags != DEVICE_NOTIFY_WINDOW_HANDLE ||
        header->dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) ||
        header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* record = static_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
    auto& state = registrations();
    std::lock_guard lock(state.mutex);
    const std::uintptr_t id = state.next++;
    state.entries[id] = Registration{static_cast<HWND>(recipient), record->dbcc_classguid};
    return reinterpret_cast<HDEVNOTIFY>(id);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
    auto& state = registrations();
    std::lock_guard lock(state.mutex);
    // Nothing is erased for a null handle, one never handed out or one already unregistered; these
    // all end in ERROR_INVALID_HANDLE.
    if (state.entries.erase(reinterpret_cast<std::uintptr_t>(notification)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

namespace platform::desktop {

void broadcastDeviceInterfaceChange(WPARAM event, const GUID& interfaceClass, const std::wstring& path) {
    std::vector<HWND> receivers;
    {
        auto& state = registrations();
        // Held for the copying alone: a window procedure may register or unregister while it
        // handles the message, and would block on a mutex still held during the send.
        std::lock_guard lock(state.mutex);
        for (auto& [id, registration] : state.entries) {
            if (registration.interfaceClass == interfaceClass) {
                receivers.push_back(registration.window);
            }
        }
    }
    if (receivers.empty()) {
        return;
    }
    // The name starts at offset 28 and its terminator counts: a path of 10 characters needs 28 +
    // 11 * sizeof(WCHAR) bytes.
    const std::size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(WCHAR);
    // An empty path can need less than the 32 bytes of the structure, so the buffer is never made
    // smaller than that.
    auto storage = std::make_shared<std::vector<std::byte>>(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)));
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage->data());
    record->dbcc_size = static_cast<DWORD>(size);
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    record->dbcc_reserved = 0;
    record->dbcc_classguid = interfaceClass;
    std::memcpy(record->dbcc_name, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    // The shared owner travels beside the raw pointer, so the record can be kept alive for as long
    // as a copy of the owner is held.
    platform::user::sendMessageToEach(receivers, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record),
                                      broadcastTimeoutMs, storage);
}

void broadcastVolumeChange(WPARAM event, DWORD unitMask) {
    std::vector<HWND> receivers;
    EnumWindows(
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            // TRUE keeps the enumeration going to the next window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&receivers));
    auto record = std::make_shared<DEV_BROADCAST_VOLUME>(
        DEV_BROADCAST_VOLUME{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, unitMask, 0});
    platform::user::sendMessageToEach(receivers, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record.get()),
                                      broadcastTimeoutMs, record);
}

}  // namespace platform::desktop
