#include "platform/desktop/PrivateProfile.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <optional>

#include "platform/desktop/IniDocument.h"
#include "platform/desktop/SystemMessages.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/files/LockHolder.h"
#include "platform/files/WholeFileTransaction.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/UniqueHandle.h"
#include "platform/kernel/Utf8.h"

using platform::desktop::IniDocument;

namespace {

// Profile calls of all threads are serialised, so that a read-modify-write is whole.
std::mutex& profileLock() {
    static std::mutex lock;
    return lock;
}

// A file's document and the encoding it is written back in.
struct ProfileFile {
    IniDocument document;
    platform::desktop::ProfileEncoding encoding = platform::desktop::ProfileEncoding::narrow;
};

// The file's document, or null (last error set) when it cannot be read.
std::optional<ProfileFile> loadFile(const std::wstring& fileName) {
    std::vector<BYTE> bytes;
    DWORD error = platform::files::readWholeFile(fileName, bytes);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return std::nullopt;
    }
    auto text = platform::desktop::decodeProfileText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return ProfileFile{IniDocument(text.text), text.encoding};
}

// The words of the last failed write on each thread.
thread_local std::wstring t_writeError;

// Fails a write with the system error, naming what could not be done to which file (and
// anything `more` to say).
BOOL failWrite(const std::string& what, const std::filesystem::path& file, DWORD error, const std::string& more = {}) {
    t_writeError = platform::kernel::fromUtf8(what + " " + file.string() + ": ") +
                   platform::desktop::systemMessageText(error) + platform::kernel::fromUtf8(more);
    SetLastError(error);
    return FALSE;
}

// A file already there must take a writer: a read-only file or one held open without sharing
// fails with the errors the call has always given, and stays as it was. A missing one is made by
// the write itself, never empty beforehand.
BOOL checkWritable(const std::wstring& fileName, const std::filesystem::path& host) {
    if (GetFileAttributesW(fileName.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return TRUE;
    }
    platform::UniqueHandle<> file(
        CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? TRUE : failWrite("cannot write", host, GetLastError());
}

// A key write rewrites the whole file, as one transaction: a kill between or during writes
// leaves the old document or the new one, never a file cut short.
BOOL storeFile(const std::wstring& fileName, const ProfileFile& profile) {
    const auto host = platform::files::hostPath(fileName);
    if (!host) {
        return failWrite("cannot write", platform::kernel::toUtf8(fileName), ERROR_PATH_NOT_FOUND);
    }
    if (!checkWritable(fileName, *host)) {
        return FALSE;
    }
    // A file kept as a link stays one: the file it links to is the one replaced, in its own
    // folder, as editors that keep links write.
    const auto target = platform::files::followLinks(*host);
    if (!target) {
        return failWrite("cannot write", *host, platform::files::systemErrorOf(ELOOP));
    }
    platform::files::WholeFileTransaction file(*target);
    file.write(platform::desktop::profileBytes(profile.document, profile.encoding));
    if (!file.commit()) {
        const platform::files::WholeFileFailure& failure = *file.failure();
        // Another writer held the file too long: who it is.
        const std::string holder =
            failure.number == EWOULDBLOCK ? " It is held by " + platform::files::holderText(failure.holder) + "." : "";
        return failWrite(failure.action(), failure.path, platform::files::systemErrorOf(failure.number), holder);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Changes the file's document (an empty one when the file is missing) and writes it back.
template <class Edit>
BOOL editDocument(LPCWSTR fileName, Edit edit) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::files::installFileLayer();
    std::lock_guard lock(profileLock());
    ProfileFile profile;
    if (GetFileAttributesW(fileName) != INVALID_FILE_ATTRIBUTES) {
        auto loaded = loadFile(fileName);
        if (!loaded) {
            return failWrite("cannot read", platform::kernel::toUtf8(fileName), GetLastError());
        }
        profile = std::move(*loaded);
    }
    edit(profile.document);
    return storeFile(fileName, profile);
}

// Copies one text, cut to the buffer: the count copied without the terminator.
DWORD copyText(const std::wstring& text, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    DWORD count = std::min<DWORD>(static_cast<DWORD>(text.size()), size - 1);
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = L'\0';
    return count;
}

// Copies texts each ended by a null, with a final null. When they do not fit, as many characters
// as fit are copied, two nulls end the buffer, and the result is size - 2.
DWORD copyList(const std::vector<std::wstring>& items, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    std::wstring joined;
    for (const auto& item : items) {
        joined += item;
        joined += L'\0';
    }
    if (joined.size() + 1 <= size) {
        std::wmemcpy(buffer, joined.data(), joined.size());
        buffer[joined.size()] = L'\0';
        if (joined.empty() && size > 1) {
            buffer[1] = L'\0';
        }
        return static_cast<DWORD>(joined.size());
    }
    if (size < 2) {
        buffer[0] = L'\0';
        return 0;
    }
    std::wmemcpy(buffer, joined.data(), size - 2);
    buffer[size - 2] = L'\0';
    buffer[size - 1] = L'\0';
    return size - 2;
}

std::optional<IniDocument> readForLookup(LPCWSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::lock_guard lock(profileLock());
    auto loaded = loadFile(fileName);
    return loaded ? std::optional<IniDocument>(std::move(loaded->document)) : std::nullopt;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName) {
    auto document = readForLookup(fileName);
    if (section == nullptr) {
        return copyList(document ? document->sectionNames() : std::vector<std::wstring>{}, buffer,
                        size);
    }
    if (key == nullptr) {
        return copyList(document ? document->keys(section) : std::vector<std::wstring>{}, buffer,
                        size);
    }
    if (document) {
        if (auto value = document->value(section, key)) {
            return copyText(*value, buffer, size);
        }
    }
    // The default loses its trailing blanks.
    std::wstring fallback = defaultValue ? defaultValue : L"";
    while (!fallback.empty() && fallback.back() == L' ') {
        fallback.pop_back();
    }
    return copyText(fallback, buffer, size);
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    auto document = readForLookup(fileName);
    if (section == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return copyList(document ? document->sectionLines(section) : std::vector<std::wstring>{},
                    buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    auto document = readForLookup(fileName);
    if (!document || section == nullptr || key == nullptr) {
        return static_cast<UINT>(defaultValue);
    }
    auto value = document->value(section, key);
    if (!value) {
        return static_cast<UINT>(defaultValue);
    }
    return platform::desktop::profileNumber(*value);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (section == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return editDocument(fileName, [&](IniDocument& document) {
        if (key == nullptr) {
            document.removeSection(section);
        } else if (value == nullptr) {
            document.removeKey(section, key);
        } else {
            document.setValue(section, key, value);
        }
    });
}

BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName) {
    if (section == nullptr || lines == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::wstring> items;
    for (const wchar_t* p = lines; *p != L'\0'; p += std::wcslen(p) + 1) {
        items.emplace_back(p);
    }
    return editDocument(fileName,
                        [&](IniDocument& document) { document.replaceSection(section, items); });
}

namespace platform::desktop {

UINT profileNumber(std::wstring_view text) {
    const wchar_t* p = text.data();
    const wchar_t* const end = p + text.size();
    // An optional sign, then digits; the result wraps at 32 bits.
    const bool negative = p != end && *p == L'-';
    if (p != end && (*p == L'-' || *p == L'+')) {
        ++p;
    }
    UINT result = 0;
    if (end - p >= 2 && p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        for (p += 2; p != end && std::iswxdigit(static_cast<wint_t>(*p)); ++p) {
            UINT digit = (*p <= L'9') ? static_cast<UINT>(*p - L'0')
                                      : static_cast<UINT>((*p | 0x20) - L'a' + 10);
            result = result * 16 + digit;
        }
    } else {
        for (; p != end && *p >= L'0' && *p <= L'9'; ++p) {
            result = result * 10 + static_cast<UINT>(*p - L'0');
        }
    }
    return negative ? 0u - result : result;
}

std::optional<std::wstring> profileStoredValue(std::wstring_view value) {
    if (value.find_first_of(L"\r\n") != std::wstring_view::npos) return std::nullopt;
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f'; };
    const bool trimmed = !value.empty() && (blank(value.front()) || blank(value.back()));
    const bool quoted =
        value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front();
    return trimmed || quoted ? L"\"" + std::wstring(value) + L"\"" : std::wstring(value);
}

IniDocument profileDocument(std::string_view bytes) { return IniDocument(decodeProfileText(bytes).text); }

std::string profileBytes(const IniDocument& document, ProfileEncoding encoding) {
    return encodeProfileText(document.text(), encoding);
}

std::wstring lastProfileWriteError() { return t_writeError; }

std::optional<std::wstring> readProfileValue(const std::wstring& fileName,
                                             const std::wstring& section, const std::wstring& key) {
    auto document = readForLookup(fileName.c_str());
    return document ? document->value(section, key) : std::nullopt;
}

std::vector<std::wstring> readProfileSection(const std::wstring& fileName,
                                             const std::wstring& section) {
    auto document = readForLookup(fileName.c_str());
    return document ? document->sectionLines(section) : std::vector<std::wstring>{};
}

std::vector<IniDocument::Repeated> readProfileRepeats(const std::wstring& fileName) {
    auto document = readForLookup(fileName.c_str());
    return document ? document->repeats() : std::vector<IniDocument::Repeated>{};
}

BOOL writeProfileSection(const std::wstring& fileName, const std::wstring& section,
                         const std::vector<std::wstring>& lines) {
    return editDocument(fileName.c_str(),
                        [&](IniDocument& document) { document.replaceSection(section, lines); });
}

BOOL mergeProfileSection(const std::wstring& fileName, const std::wstring& section,
                         const std::vector<std::wstring>& lines, const IniDocument::LineOwner& own) {
    return editDocument(fileName.c_str(),
                        [&](IniDocument& document) { document.mergeSection(section, lines, own); });
}

BOOL arrangeProfileSection(const std::wstring& fileName, const std::wstring& section,
                           const std::vector<IniDocument::Placed>& placed) {
    return editDocument(fileName.c_str(),
                        [&](IniDocument& document) { document.arrangeSection(section, placed); });
}

}  // namespace platform::desktop
