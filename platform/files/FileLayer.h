#pragma once
// The state of the file layer, one per process: the mount table with the program folder, the
// share modes of open files and the imposed disk conditions. Built on first use, which also puts
// the layer behind CreateFileW.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "platform/files/FileFaults.h"
#include "platform/files/MountTable.h"
#include "platform/files/ShareTable.h"
#include "platform/kernel/Devices.h"

namespace platform::files {

class FileLayer {
public:
    static FileLayer& instance();

    std::optional<ResolvedPath> resolve(std::wstring_view path, DWORD& error) const;
    void mount(const std::wstring& name, const std::filesystem::path& hostFolder);
    bool unmount(const std::wstring& name);
    std::optional<std::filesystem::path> hostFolderOf(const std::wstring& name) const;

    std::wstring programFolderName() const;
    std::filesystem::path programFolderHost() const;
    void setProgramFolder(const std::filesystem::path& hostFolder, std::wstring name);
    std::wstring executableName() const;

    FileFaults& faults() { return m_faults; }

    // The opener CreateFileW calls for names that are not devices.
    // Removes a file that no open handle holds (DeleteFileW).
    BOOL remove(const std::wstring& name);

    std::shared_ptr<platform::kernel::OpenFile> open(const std::wstring& name, DWORD access,
                                                     DWORD shareMode, DWORD creation, DWORD flags);

private:
    FileLayer();

    // Every file name is resolved under it, with the host's folders read on the way: resolutions
    // share it, and only mounting takes it alone.
    mutable std::shared_mutex m_mutex;
    MountTable m_mounts;
    std::wstring m_programName;
    std::filesystem::path m_programHost;
    std::wstring m_executableName;
    ShareTable m_shares;
    FileFaults m_faults;
};

}  // namespace platform::files
