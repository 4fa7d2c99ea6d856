/*
 * Keeps keys in one process-wide map from folded full path to named values, guarded by one mutex.
 * The setters and the system calls turn a root or opened handle plus a sub-key into that path
 * through fullPath. An opened key holds its path and not its values, so a query looks the path up
 * again: after registryClear an open handle finds nothing until the key is created anew.
 */
#include "platform/desktop/Registry.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/files/CaseFold.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/KernelObject.h"

namespace platform::desktop {

namespace {

struct Value {
    DWORD type;
    std::vector<BYTE> data;
};

// Keys by their full path ("HKLM\Software\..."), folded: names ignore case.
struct Store {
    std::mutex mutex;
    std::map<std::wstring, std::map<std::wstring, Value>> keys;
};

Store& store() {
    static Store instance;
    return instance;
}

class OpenKey final : public platform::kernel::KernelObject {
public:
    explicit OpenKey(std::wstring path) : path(std::move(path)) {}
    const std::wstring path;
};

std::wstring rootName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE) return L"HKLM";
    if (root == HKEY_CURRENT_USER) return L"HKCU";
    auto open = platform::kernel::lookupHandleAs<OpenKey>(reinterpret_cast<HANDLE>(root));
    return open ? open->path : std::wstring();
}

// Splits the sub-key at backslashes and skips empty pieces: under HKLM, "\Software\\Tool\" gives
// the folded form of HKLM\Software\Tool. An empty result means that the root is neither predefined
// nor an open key, which the system calls report as ERROR_INVALID_HANDLE.
std::wstring fullPath(HKEY root, const std::wstring& subKey) {
    std::wstring base = rootName(root);
    if (base.empty()) {
        return base;
    }
    std::wstring path = base;
    std::size_t pos = 0;
    while (pos <= subKey.size()) {
        std::size_t end = subKey.find(L'\\', pos);
        if (end == std::wstring::npos) end = subKey.size();
        if (end > pos) {
            path += L'\\';
            path += subKey.substr(pos, end - pos);
        }
        pos = end + 1;
    }
    return platform::files::foldCase(path);
}

}  // namespace

void registryCreateKey(HKEY root, const std::wstring& path) {
    std::wstring key = fullPath(root, path);
    std::lock_guard lock(store().mutex);
    // Every key on the way exists too.
    for (std::size_t pos = key.find(L'\\'); pos != std::wstring::npos;
         pos = key.find(L'\\', pos + 1)) {
        // The subscript alone creates a missing key without values and leaves an existing one as
        // it is. For HKLM\A\B the loop makes HKLM and HKLM\A.
        store().keys[key.substr(0, pos)];
    }
    store().keys[key];
}

void registrySetValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                      const std::vector<BYTE>& data) {
    // Comes before the lock below, because registryCreateKey takes the same mutex and that mutex
    // is not recursive.
    registryCreateKey(root, path);
    std::lock_guard lock(store().mutex);
    store().keys[fullPath(root, path)][platform::files::foldCase(name)] = Value{type, data};
}

void registrySetString(HKEY root, const std::wstring& path, const std::wstring& name,
                       const std::wstring& text) {
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The terminator counts in the size: "COM1" is stored as 5 characters, 20 bytes where wchar_t
    // has four.
    registrySetValue(root, path, name, REG_SZ,
                     std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t)));
}

void registryClear() {
    std::lock_guard lock(store().mutex);
    store().keys.clear();
}

}  // namespace platform::desktop

using namespace platform::desktop;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::wstring path = fullPath(key, subKey ? subKey : L"");
    if (path.empty()) {
        return ERROR_INVALID_HANDLE;
    }
    {
        std::lock_guard lock(store().mutex);
        if (store().keys.find(path) == store().keys.end()) {
            return ERROR_FILE_NOT_FOUND;
        }
    }
    *result = reinterpret_cast<HKEY>(platform::kernel::makeHandle(std::make_shared<OpenKey>(path)));
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    auto open = platform::kernel::lookupHandleAs<OpenKey>(reinterpret_cast<HANDLE>(key));
    // A predefined root is no opened handle, so it gets its path through fullPath with an empty
    // sub-key.
    std::wstring path = open ? open->path : fullPath(key, L"");
    if (path.empty()) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard lock(store().mutex);
    auto keyIt = store().keys.find(path);
    if (keyIt == store().keys.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    auto valueIt = keyIt->second.find(platform::files::foldCase(name ? name : L""));
    if (valueIt == keyIt->second.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const Value& value = valueIt->second;
    if (type) {
        *type = value.type;
    }
    if (size == nullptr) {
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    }
    // The caller's capacity is saved before the needed size replaces it. A 20-byte value asked for
    // with room for 8 gives ERROR_MORE_DATA, a size of 20 and no copied bytes.
    DWORD available = *size;
    *size = static_cast<DWORD>(value.data.size());
    if (data == nullptr) {
        return ERROR_SUCCESS;
    }
    if (available < value.data.size()) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.data.data(), value.data.size());
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    // The predefined roots never came from makeHandle, so there is nothing to close.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        return ERROR_SUCCESS;
    }
    return CloseHandle(reinterpret_cast<HANDLE>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
