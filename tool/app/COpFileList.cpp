/*
 * Holds a folder's entries in a vector of owned nodes and reads each entry's attributes from disk
 * once, when it is added. A position serves as the handle, and it is good only until an earlier
 * node is removed or the list is cleared. A position out of range gives null or an empty string.
 */
#include "tool/app/COpFileList.h"

#include "platform/files/CaseFold.h"

int COpFileList::Add(const std::wstring& path, int kind) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->kindCopy = kind;
    node->path = path;
    std::size_t slash = path.find_last_of(L"\\/");
    node->name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A path that cannot be read still gets a node and a position, with zero size and time;
    // INVALID_FILE_ATTRIBUTES marks it.
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        node->attributes = data.dwFileAttributes;
        node->lastWrite = data.ftLastWriteTime;
        node->size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : data.nFileSizeLow;
    } else {
        node->attributes = INVALID_FILE_ATTRIBUTES;
    }
    m_nodes.push_back(std::move(node));
    return static_cast<int>(m_nodes.size()) - 1;
}

void COpFileList::RemoveAt(int position) {
    if (position >= 0 && position < GetCount()) {
        // Nodes behind this one move down by one, so positions kept elsewhere beyond it must be
        // adjusted.
        m_nodes.erase(m_nodes.begin() + position);
    }
}

void COpFileList::Clear() { m_nodes.clear(); }

COpFileList::Node* COpFileList::GetAt(int position) const {
    return position >= 0 && position < GetCount() ? m_nodes[static_cast<std::size_t>(position)].get()
                                                   : nullptr;
}

std::pair<COpFileList::Node*, int> COpFileList::Find(const std::wstring& path) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (platform::files::equalsIgnoringCase(m_nodes[static_cast<std::size_t>(i)]->path, path)) {
            return {m_nodes[static_cast<std::size_t>(i)].get(), i};
        }
    }
    return {nullptr, -1};
}

std::wstring COpFileList::GetPath(int position) const {
    Node* node = GetAt(position);
    return node ? node->path : std::wstring();
}

std::wstring COpFileList::GetName(int position) const {
    Node* node = GetAt(position);
    return node ? node->name : std::wstring();
}
