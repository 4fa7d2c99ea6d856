#pragma once
// The file layer's own controls: installing it behind CreateFileW, the mount table, the program
// folder, and the disk conditions tests impose. Scopes restore what they replaced.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/FileFaults.h"
#include "platform/files/MountTable.h"
#include "platform/kernel/WinTypes.h"

namespace platform::files {

// Registers the file opener with CreateFileW (once; every call of this layer does it too).
void installFileLayer();

void mount(const std::wstring& name, const std::filesystem::path& hostFolder);
bool unmount(const std::wstring& name);

// The host place of a path, or null when it has none.
std::optional<std::filesystem::path> hostPath(const std::wstring& path);

// Where a chain of links ends: the path of the file the last link names (which need not exist),
// or `file` itself when it is no link (or cannot be looked at); null when the chain loops or a
// link cannot be read.
std::optional<std::filesystem::path> followLinks(const std::filesystem::path& file);

// The program folder: by default the executable's host folder, under its own host path. A program
// may give it another name (a device path); the folder is then mounted under that name.
std::wstring programFolder();
void setProgramFolder(const std::filesystem::path& hostFolder, std::wstring name = {});

// The system error code for an errno value (ERROR_DISK_FULL for ENOSPC, ERROR_ACCESS_DENIED for
// EACCES, ...; ERROR_GEN_FAILURE where none fits).
DWORD systemErrorOf(int errnoValue);

// Reads a whole file; ERROR_SUCCESS or the error of the open or the read.
DWORD readWholeFile(const std::wstring& path, std::vector<BYTE>& data);

void setFreeSpace(const std::wstring& mount, std::optional<DiskSpace> space);
// The next `count` writes to files of the mount (every write when 0) fail with `error`;
// ERROR_SUCCESS ends it.
void setWriteFailure(const std::wstring& mount, DWORD error, unsigned count = 0);
// Files of the mount may grow by `bytes` more bytes in all: the write that reaches the limit puts
// down what fits and fails with ERROR_DISK_FULL, as a disk that fills up does. No value lifts it.
void setWriteRoom(const std::wstring& mount, std::optional<ULONGLONG> bytes);
// Flushes of the mount's files first run `step` on the flushing thread (a disk slow to sync); an
// empty step ends it.
void setFlushStep(const std::wstring& mount, std::function<void()> step);

class MountScope {
public:
    MountScope(std::wstring name, const std::filesystem::path& hostFolder);
    ~MountScope();
    MountScope(const MountScope&) = delete;
    MountScope& operator=(const MountScope&) = delete;

private:
    std::wstring m_name;
    std::optional<std::filesystem::path> m_previous;
};

// A test's disk condition for its lifetime: the mount's write room, or failing writes.
class WriteRoomScope {
public:
    WriteRoomScope(std::wstring mount, ULONGLONG bytes);
    ~WriteRoomScope();
    WriteRoomScope(const WriteRoomScope&) = delete;
    WriteRoomScope& operator=(const WriteRoomScope&) = delete;

private:
    std::wstring m_mount;
};

class WriteFailureScope {
public:
    WriteFailureScope(std::wstring mount, DWORD error);
    ~WriteFailureScope();
    WriteFailureScope(const WriteFailureScope&) = delete;
    WriteFailureScope& operator=(const WriteFailureScope&) = delete;

private:
    std::wstring m_mount;
};

class FlushStepScope {
public:
    FlushStepScope(std::wstring mount, std::function<void()> step);
    ~FlushStepScope();
    FlushStepScope(const FlushStepScope&) = delete;
    FlushStepScope& operator=(const FlushStepScope&) = delete;

private:
    std::wstring m_mount;
};

class ProgramFolderScope {
public:
    explicit ProgramFolderScope(const std::filesystem::path& hostFolder, std::wstring name = {});
    ~ProgramFolderScope();
    ProgramFolderScope(const ProgramFolderScope&) = delete;
    ProgramFolderScope& operator=(const ProgramFolderScope&) = delete;

private:
    std::filesystem::path m_previousHost;
    std::wstring m_previousName;
};

}  // namespace platform::files
