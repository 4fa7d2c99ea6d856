/*
 * Splits a path by its text alone, without asking the disk, and compares paths component by
 * component.
 */
#include "platform/files/VirtualPath.h"

#include "platform/files/CaseFold.h"

namespace platform::files {

VirtualPath VirtualPath::parse(std::wstring_view text) {
    VirtualPath path;
    std::size_t pos = 0;
    if (text.size() >= 2 && text[1] == L':' &&
        ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'))) {
        // Folded because startsWith compares roots exactly. "c:x" and "C:\x" parse alike, as the
        // separator only yields an empty part.
        path.root = std::wstring{foldCase(text[0]), L':'};
        pos = 2;
    } else if (!text.empty() && (text[0] == L'\\' || text[0] == L'/')) {
        path.root = std::wstring(1, text[0]);
        pos = 1;
    }
    // A separator at the end leaves pos at the size, which gives one last empty part; "\a\\b\.."
    // ends as just "a".
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of(L"\\/", pos);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        std::wstring_view part = text.substr(pos, end - pos);
        if (part == L"..") {
            if (!path.components.empty()) {
                path.components.pop_back();
            }
        } else if (!part.empty() && part != L".") {
            path.components.emplace_back(part);
        }
        pos = end + 1;
    }
    return path;
}

bool VirtualPath::startsWith(const VirtualPath& prefix) const {
    if (root != prefix.root || components.size() < prefix.components.size()) {
        return false;
    }
    // Whole components are compared, so "\Removable Disk2" does not begin with "\Removable Disk".
    for (std::size_t i = 0; i < prefix.components.size(); ++i) {
        if (!equalsIgnoringCase(components[i], prefix.components[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace platform::files
