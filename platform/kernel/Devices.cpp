/*
 * Opens files by name and forwards reads, writes and control calls to the object behind a handle.
 * A process-wide registry holds stream drivers under case-folded names, plus two openers for other
 * names. CreateFileW picks one of these and wraps the OpenFile it gets in a handle, which the
 * later calls turn back into that object.
 */
#include "platform/kernel/Devices.h"

#include <cwctype>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "platform/kernel/DevicePaths.h"
#include "platform/kernel/LastError.h"

namespace platform::kernel {

namespace {

// Registration and lookup both fold names this way, so "com1:" finds a driver registered as
// "COM1:".
std::wstring foldCase(std::wstring text) {
    for (auto& c : text) {
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    }
    return text;
}

// Every CreateFileW reads it, from every thread at once; only registrations change it.
struct Registry {
    std::shared_mutex mutex;
    std::map<std::wstring, std::shared_ptr<StreamDriver>> drivers;
    FileOpener fileOpener;
    FileOpener deviceOpener;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

// Default for files that cannot be read. The count is left alone, so ReadFile reports the 0 it
// started with.
BOOL OpenFile::read(void*, DWORD, DWORD*) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL OpenFile::write(const void*, DWORD, DWORD*) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL OpenFile::ioControl(DWORD, const void*, DWORD, void*, DWORD, DWORD*) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

StreamDriverRegistration::StreamDriverRegistration(std::wstring deviceName,
                                                   std::shared_ptr<StreamDriver> driver)
    : m_name(foldCase(std::move(deviceName))) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    // A second registration of a name replaces the first driver, and the destructor erases by name
    // alone, so a name should have one registration at a time.
    reg.drivers[m_name] = std::move(driver);
}

StreamDriverRegistration::~StreamDriverRegistration() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.drivers.erase(m_name);
}

void setFileOpener(FileOpener opener) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.fileOpener = std::move(opener);
}

void setDevicePathOpener(FileOpener opener) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.deviceOpener = std::move(opener);
}

bool isDevicePath(const std::wstring& name) {
    // The length test comes first because it guards the four indexed reads.
    return name.size() >= 4 && name[0] == L'\\' && name[1] == L'\\' &&
           (name[2] == L'?' || name[2] == L'.') && name[3] == L'\\';
}

}  // namespace platform::kernel

using namespace platform::kernel;

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creation, DWORD flags, HANDLE) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring folded = foldCase(name);
    std::shared_ptr<StreamDriver> driver;
    FileOpener fileOpener;
    {
        auto& reg = registry();
        // Only copies are taken under the lock. The driver or opener runs after its release, so a
        // slow open does not hold up registrations, and the copied pointer keeps the driver alive
        // if it is unregistered meanwhile.
        std::shared_lock lock(reg.mutex);
        auto it = reg.drivers.find(folded);
        if (it != reg.drivers.end()) {
            driver = it->second;
        }
        fileOpener = reg.fileOpener;
        // A driver registered under the exact name wins even for a device path; the device opener
        // replaces the file opener only when there is none.
        if (!driver && reg.deviceOpener && isDevicePath(name)) {
            fileOpener = reg.deviceOpener;
        }
    }
    std::shared_ptr<OpenFile> file;
    if (driver) {
        file = driver->open(access, shareMode);
    } else if (fileOpener) {
        // The opener gets the name as the caller spelled it, since case can matter in a file name;
        // the folded form serves just the driver lookup.
        file = fileOpener(name, access, shareMode, creation, flags);
    } else {
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    // For a null file no error is set here, so a driver or opener that fails has to set the last
    // error itself.
    return file ? makeHandle(std::move(file)) : INVALID_HANDLE_VALUE;
}

namespace {

// The shared pointer returned keeps the file alive for the length of a call, even if another
// thread closes the handle.
std::shared_ptr<OpenFile> fileOf(HANDLE handle) {
    auto file = lookupHandleAs<OpenFile>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return file;
}

}  // namespace

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED) {
    auto file = fileOf(handle);
    // Starting at 0 gives the caller a defined count even for a bad handle, and the file gets a
    // valid pointer even when the caller passed none.
    DWORD done = 0;
    BOOL ok = file ? file->read(buffer, bytesToRead, &done) : FALSE;
    if (bytesRead) *bytesRead = done;
    return ok;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED) {
    auto file = fileOf(handle);
    DWORD done = 0;
    BOOL ok = file ? file->write(buffer, bytesToWrite, &done) : FALSE;
    if (bytesWritten) *bytesWritten = done;
    return ok;
}

BOOL DeviceIoControl(HANDLE handle, DWORD code, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                     DWORD outSize, LPDWORD bytesReturned, LPOVERLAPPED) {
    auto file = fileOf(handle);
    DWORD done = 0;
    // The control code and both buffers go through unchecked, so checking the sizes is up to the
    // file's own ioControl().
    BOOL ok = file ? file->ioControl(code, inBuffer, inSize, outBuffer, outSize, &done) : FALSE;
    if (bytesReturned) *bytesReturned = done;
    return ok;
}
