/*
 * Keeps version resources in memory, one for the running program and others by file name, and
 * serves them as flat byte blocks. The size call and the copy call each build the block afresh
 * from the registered resource; the query call then walks the caller's copy without going back to
 * the registry. Builder and reader share one order of parts, so a change to one needs the same
 * change in the other.
 */
#include "platform/desktop/VersionInfo.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/files/CaseFold.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"

namespace platform::desktop {

namespace {

// Block layout: a header, the fixed record, the translation pairs, then each text as its full
// query path and its value, both null-terminated. Every part starts at a multiple of 4.
constexpr DWORD blockMagic = 0x52565856;  // "VXVR"

struct BlockHeader {
    DWORD magic;
    DWORD size;
    DWORD translationCount;
    DWORD stringCount;
};

// Fills up with zeros to the next multiple of 4 so that the following part starts aligned: 10
// bytes added to an empty block leave it 12 long.
void append(std::vector<BYTE>& block, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const BYTE*>(data);
    block.insert(block.end(), bytes, bytes + size);
    while (block.size() % 4 != 0) {
        block.push_back(0);
    }
}

// The stored length leaves out the terminator, though the terminator is stored too: "abc" is
// written as 3 and then four characters. readText in VerQueryValueW relies on this form.
void appendText(std::vector<BYTE>& block, const std::wstring& text) {
    DWORD length = static_cast<DWORD>(text.size());
    append(block, &length, sizeof length);
    append(block, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

// Language 0x0409, code page 0x04B0 and the name Comments give \StringFileInfo\040904b0\Comments.
// The lower-case digits don't matter to queries, which are compared without case.
std::wstring stringPath(const VersionString& string) {
    return platform::kernel::formatW(L"\\StringFileInfo\\%04x%04x\\%s", string.language,
                                     string.codePage, string.name.c_str());
}

// The mutex guards both members. Keys of files are case-folded, so a name has to be folded before
// it is looked up.
struct Registry {
    std::mutex mutex;
    std::optional<VersionResource> own;
    std::map<std::wstring, VersionResource> files;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::wstring ownPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The block is built under the lock, so the caller's bytes stay as they are whatever is registered
// later. The program's own resource goes before an entry in files for the same path.
std::optional<std::vector<BYTE>> blockOf(LPCWSTR fileName) {
    if (fileName == nullptr) {
        return std::nullopt;
    }
    std::wstring folded = platform::files::foldCase(fileName);
    bool isOwn = folded == platform::files::foldCase(ownPath());
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (isOwn && reg.own) {
        return reg.own->block();
    }
    auto it = reg.files.find(folded);
    if (it != reg.files.end()) {
        return it->second.block();
    }
    return std::nullopt;
}

}  // namespace

std::vector<BYTE> VersionResource::block() const {
    std::vector<BYTE> block;
    BlockHeader header{blockMagic, 0, static_cast<DWORD>(translations.size()),
                       static_cast<DWORD>(strings.size())};
    append(block, &header, sizeof header);
    append(block, &fixed, sizeof fixed);
    for (const auto& [language, codePage] : translations) {
        WORD pair[2] = {language, codePage};
        append(block, pair, sizeof pair);
    }
    for (const auto& string : strings) {
        appendText(block, stringPath(string));
        appendText(block, string.value);
    }
    // The total is known only now, so it is written over the 0 in the header. Without pairs and
    // texts it is 16 + 52 = 68 bytes, with one pair 72.
    DWORD size = static_cast<DWORD>(block.size());
    std::memcpy(block.data() + offsetof(BlockHeader, size), &size, sizeof size);
    return block;
}

void setOwnVersionResource(VersionResource resource) {
    std::lock_guard lock(registry().mutex);
    registry().own = std::move(resource);
}

VersionResourceScope::VersionResourceScope(std::wstring fileName, VersionResource resource)
    : m_fileName(platform::files::foldCase(fileName)) {
    std::lock_guard lock(registry().mutex);
    registry().files[m_fileName] = std::move(resource);
}

VersionResourceScope::~VersionResourceScope() {
    std::lock_guard lock(registry().mutex);
    registry().files.erase(m_fileName);
}

}  // namespace platform::desktop

using platform::desktop::BlockHeader;

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
    if (handle) {
        *handle = 0;
    }
    auto block = platform::desktop::blockOf(fileName);
    if (!block) {
        // The attributes tell a missing file from one without a resource. They are asked for only
        // after the registry, so a registered name needs no file on disk.
        SetLastError(GetFileAttributesW(fileName ? fileName : L"") == INVALID_FILE_ATTRIBUTES
                         ? ERROR_FILE_NOT_FOUND
                         : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(block->size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) {
    auto block = platform::desktop::blockOf(fileName);
    if (!block) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    // The block is built anew here, so a resource that has grown since its size was asked for is
    // refused instead of overrunning the buffer.
    if (data == nullptr || size < block->size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block->data(), block->size());
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID blockData, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
    if (blockData == nullptr || subBlock == nullptr || buffer == nullptr) {
        return FALSE;
    }
    const auto* bytes = static_cast<const BYTE*>(blockData);
    BlockHeader header{};
    std::memcpy(&header, bytes, sizeof header);
    if (header.magic != platform::desktop::blockMagic) {
        return FALSE;
    }
    std::size_t offset = sizeof header;
    const BYTE* fixed = bytes + offset;
    offset += sizeof(VS_FIXEDFILEINFO);
    const BYTE* pairs = bytes + offset;
    offset += header.translationCount * 4;

    std::wstring query = subBlock;
    // The length counts bytes for the fixed record and the pairs, but characters with the
    // terminator for a text: "1.0" gives 4.
    auto answer = [&](const void* data, UINT size) {
        *buffer = const_cast<void*>(data);
        if (length) *length = size;
        return TRUE;
    };
    if (query == L"\\") {
        return answer(fixed, sizeof(VS_FIXEDFILEINFO));
    }
    if (platform::files::equalsIgnoringCase(query, L"\\VarFileInfo\\Translation")) {
        return header.translationCount == 0 ? FALSE : answer(pairs, header.translationCount * 4);
    }
    // Moves offset past one text, so path and value have to be read in turn, even for an entry
    // that does not match.
    auto readText = [&](const wchar_t*& text, DWORD& textLength) {
        std::memcpy(&textLength, bytes + offset, sizeof textLength);
        text = reinterpret_cast<const wchar_t*>(bytes + offset + 4);
        offset += 4 + (textLength + 1) * sizeof(wchar_t);
    };
    for (DWORD i = 0; i < header.stringCount; ++i) {
        const wchar_t* path = nullptr;
        const wchar_t* value = nullptr;
        DWORD pathLength = 0;
        DWORD valueLength = 0;
        readText(path, pathLength);
        readText(value, valueLength);
        if (platform::files::equalsIgnoringCase(query, std::wstring_view(path, pathLength))) {
            return answer(value, valueLength + 1);
        }
    }
    return FALSE;
}
