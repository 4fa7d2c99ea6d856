#pragma once
// A path as the system's code writes it, split into its root and its components. Both "\" and "/"
// separate components, so the tool's paths built from host folders ("/home/u/Profiles\Sim") and
// the meter's device paths ("\Removable Disk\Log Files") read alike. "." is dropped and ".."
// removes the component before it, never climbing above the root.

#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

struct VirtualPath {
    // "\" for device paths, "/" for host paths, "X:" for drive paths; empty for relative paths.
    std::wstring root;
    std::vector<std::wstring> components;

    static VirtualPath parse(std::wstring_view text);

    // True when `prefix` has the same root and its components begin these, ignoring case.
    bool startsWith(const VirtualPath& prefix) const;
};

}  // namespace platform::files
