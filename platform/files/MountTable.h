#pragma once
// Where the system's paths live on the host. A mount gives a host folder to a path prefix: the
// meter's device folders ("\Removable Disk", "\Removable Disk2", "\windows") and the program
// folder. Below a mount, names are looked up ignoring case, as the original file systems did, and
// ".." never leads out of it. A path beginning with "\" or a drive that no mount serves does not
// exist (a removable disk that is not inserted), nor does a path below a mount whose host folder
// is gone (a card pulled out of its slot; the folder coming back is a card put in). Other absolute
// paths are host paths; relative paths start at the current directory.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/VirtualPath.h"
#include "platform/kernel/WinTypes.h"

namespace platform::files {

struct ResolvedPath {
    std::filesystem::path host;
    // The name of the mount that serves the path and its host folder; empty for a host path
    // outside every mount.
    std::wstring mount;
    std::filesystem::path mountFolder;
};

class MountTable {
public:
    // Replaces an earlier mount of the same name (compared ignoring case).
    void mount(const std::wstring& name, const std::filesystem::path& hostFolder);
    bool unmount(const std::wstring& name);
    std::optional<std::filesystem::path> hostFolderOf(const std::wstring& name) const;

    // Null with `error` set (ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME) when the path has no place
    // on the host.
    std::optional<ResolvedPath> resolve(std::wstring_view path, DWORD& error) const;

private:
    struct Mount {
        std::wstring name;
        VirtualPath path;
        std::filesystem::path hostFolder;
    };

    const Mount* mountOf(const VirtualPath& path) const;

    std::vector<Mount> m_mounts;
};

}  // namespace platform::files
