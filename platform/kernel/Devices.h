#pragma once
// Files and stream drivers behind CreateFileW. Device names ("ANM0:", "PCU0:", "COM2:") are looked
// up among the registered stream drivers; any other name goes to the file system layer when one is
// installed.

#include <functional>
#include <memory>
#include <string>

#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/WinTypes.h"

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD METHOD_BUFFERED = 0;
constexpr DWORD FILE_ANY_ACCESS = 0;

constexpr DWORD CTL_CODE(DWORD deviceType, DWORD function, DWORD method, DWORD access) {
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creation, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                     DWORD outSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped);

namespace platform::kernel {

// An open file or device. Each call returns FALSE with the last error set on failure.
class OpenFile : public KernelObject {
public:
    virtual BOOL read(void* buffer, DWORD size, DWORD* bytesRead);
    virtual BOOL write(const void* buffer, DWORD size, DWORD* bytesWritten);
    virtual BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                           DWORD* bytesReturned);
};

// A stream driver: opens device files for its device name.
class StreamDriver {
public:
    virtual ~StreamDriver() = default;
    // Null (with the last error set) when the device cannot be opened.
    virtual std::shared_ptr<OpenFile> open(DWORD access, DWORD shareMode) = 0;
};

// Registers a driver under a device name (compared ignoring case) until the registration ends.
class StreamDriverRegistration {
public:
    StreamDriverRegistration(std::wstring deviceName, std::shared_ptr<StreamDriver> driver);
    ~StreamDriverRegistration();
    StreamDriverRegistration(const StreamDriverRegistration&) = delete;
    StreamDriverRegistration& operator=(const StreamDriverRegistration&) = delete;

private:
    std::wstring m_name;
};

// The file system layer's opener for names that are not devices.
using FileOpener = std::function<std::shared_ptr<OpenFile>(
    const std::wstring& name, DWORD access, DWORD shareMode, DWORD creation, DWORD flags)>;
void setFileOpener(FileOpener opener);

}  // namespace platform::kernel
