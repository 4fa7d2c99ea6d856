#pragma once
// Files and folders under the system's own call names. Paths go through the mount table
// (FileSystem.h): device folders and the program folder map to host folders; other absolute
// paths are host paths. CreateFileW, ReadFile, WriteFile and CloseHandle work on files once the
// file layer is installed (any call here installs it).

#include "platform/kernel/Devices.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/WinTypes.h"

constexpr DWORD MAX_PATH = 260;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;

DWORD GetFileAttributesW(LPCWSTR path);
// Only the read-only attribute changes anything on the host.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
// Removes a file. A folder, a read-only file (ERROR_ACCESS_DENIED) and a file that is still open
// (ERROR_SHARING_VIOLATION) stay.
BOOL DeleteFileW(LPCWSTR path);

// The pattern's last part may hold "*" and "?"; "*.*" matches every name. Names compare ignoring
// case and come in that order, after "." and ".." when the pattern matches them (as on the
// desktop system: a search of an existing folder for "*.*" always finds something). An entry
// that is a link has the attributes and size of what it leads to; one that leads nowhere is
// listed too, with FILE_ATTRIBUTE_REPARSE_POINT alone and size 0: it holds its name, and nothing.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE search);

BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER availableToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
// Makes the file end at its file pointer (cut or extended); needs write access.
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);

// The program's own path (its module handle or null): the program folder's name and the
// executable's file name.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
