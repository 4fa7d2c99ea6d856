#pragma once
// The files of an operation folder: nodes addressed by position, each with its path, name,
// attributes, last-write time and size; a folder's node holds the list of its own files.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/FileApi.h"

class COpFileList {
public:
    struct Node {
        // 0 for every node the tool adds; 2 and 5 mark entries that are not copied files.
        int kind = 0;
        int kindCopy = 0;
        std::wstring path;
        std::wstring name;
        DWORD attributes = 0;
        FILETIME lastWrite{};
        // Low 32 bits; 0 for folders.
        DWORD size = 0;
        std::unique_ptr<COpFileList> subList;
        int extra = 0;
    };

    explicit COpFileList(std::wstring path = {}) : m_path(std::move(path)) {}

    // Appends a node for `path`, read from the file system; its position.
    int Add(const std::wstring& path, int kind);
    void RemoveAt(int position);
    void Clear();
    Node* GetAt(int position) const;
    // The node whose full path equals `path` ignoring case, and its position (-1 when none).
    std::pair<Node*, int> Find(const std::wstring& path) const;
    // Empty for -1 or a position past the end.
    std::wstring GetPath(int position) const;
    std::wstring GetName(int position) const;
    int GetCount() const { return static_cast<int>(m_nodes.size()); }
    const std::wstring& GetListPath() const { return m_path; }

private:
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::wstring m_path;
};
