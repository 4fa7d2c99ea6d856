/*
 * Turns a path text into a place on the host. The text is parsed, a relative one is placed under
 * the current directory, and the deepest mount whose prefix it carries then supplies the host
 * folder. The components below that mount are looked up one at a time on the disk, ignoring case.
 * Without a mount, a path is served only when its root is "/".
 */
#include "platform/files/MountTable.h"

#include <unistd.h>

#include <algorithm>

#include "platform/files/CaseFold.h"
#include "platform/kernel/Utf8.h"

namespace platform::files {

namespace fs = std::filesystem;
using platform::kernel::fromUtf8Bytes;
using platform::kernel::toUtf8Bytes;

namespace {

std::wstring currentDirectory() {
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    return error ? std::wstring(L"/") : fromUtf8Bytes(cwd.string());
}

// The host entry of `folder` named `name`: the exact name when it exists, else the first entry
// whose name differs only in case, else the name as given (something to be created).
fs::path entryIgnoringCase(const fs::path& folder, const std::wstring& name) {
    // The link itself is examined, so a link that leads nowhere still counts as the exact name.
    fs::path exact = folder / toUtf8Bytes(name);
    std::error_code error;
    if (fs::exists(fs::symlink_status(exact, error))) {
        return exact;
    }
    // A missing folder only sets the error and skips the loop, so several missing levels in a row
    // still resolve to the names given.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (equalsIgnoringCase(fromUtf8Bytes(it->path().filename().string()), name)) {
            return it->path();
        }
    }
    return exact;
}

}  // namespace

void MountTable::mount(const std::wstring& name, const fs::path& hostFolder) {
    unmount(name);
    m_mounts.push_back({name, VirtualPath::parse(name), hostFolder});
}

bool MountTable::unmount(const std::wstring& name) {
    VirtualPath path = VirtualPath::parse(name);
    // Each being a prefix of the other means the same root and the same components, ignoring case.
    auto it = std::find_if(m_mounts.begin(), m_mounts.end(), [&](const Mount& mount) {
        return mount.path.startsWith(path) && path.startsWith(mount.path);
    });
    if (it == m_mounts.end()) {
        return false;
    }
    m_mounts.erase(it);
    return true;
}

std::optional<fs::path> MountTable::hostFolderOf(const std::wstring& name) const {
    VirtualPath path = VirtualPath::parse(name);
    for (const auto& mount : m_mounts) {
        if (mount.path.startsWith(path) && path.startsWith(mount.path)) {
            return mount.hostFolder;
        }
    }
    return std::nullopt;
}

const MountTable::Mount* MountTable::mountOf(const VirtualPath& path) const {
    const Mount* best = nullptr;
    for (const auto& mount : m_mounts) {
        // With mounts "\a" and "\a\b", the path "\a\b\c" goes to "\a\b", whatever the order of
        // mounting.
        if (path.startsWith(mount.path) &&
            (best == nullptr || mount.path.components.size() > best->path.components.size())) {
            best = &mount;
        }
    }
    return best;
}

std::optional<ResolvedPath> MountTable::resolve(std::wstring_view text, DWORD& error) const {
    if (text.empty() || text.find(L'\0') != std::wstring_view::npos) {
        error = ERROR_INVALID_NAME;
        return std::nullopt;
    }
    if (text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\') {
        // "\\server\share" and "\\.\device" are not files here.
        error = ERROR_PATH_NOT_FOUND;
        return std::nullopt;
    }
    VirtualPath path = VirtualPath::parse(text);
    if (path.root.empty()) {
        // Parsed again from the text, because the first parse has already dropped any leading
        // "..": from /home/u, "..\x" must give /home/x, not /home/u/x.
        path = VirtualPath::parse(currentDirectory() + L"/" + std::wstring(text));
    }
    ResolvedPath resolved;
    if (const Mount* mount = mountOf(path)) {
        std::error_code missing;
        // Asked of the disk at each call, so a folder that goes or comes back counts from the next
        // lookup.
        if (!fs::is_directory(mount->hostFolder, missing)) {
            error = ERROR_PATH_NOT_FOUND;
            return std::nullopt;
        }
        resolved.mount = mount->name;
        resolved.mountFolder = mount->hostFolder;
        resolved.host = mount->hostFolder;
        // Starts behind the mount's own components: for "\windows\a.txt" under "\windows" only
        // index 1 is looked up.
        for (std::size_t i = mount->path.components.size(); i < path.components.size(); ++i) {
            resolved.host = entryIgnoringCase(resolved.host, path.components[i]);
        }
        return resolved;
    }
    if (path.root != L"/") {
        error = ERROR_PATH_NOT_FOUND;
        return std::nullopt;
    }
    resolved.host = "/";
    for (const auto& component : path.components) {
        resolved.host /= toUtf8Bytes(component);
    }
    return resolved;
}

}  // namespace platform::files
