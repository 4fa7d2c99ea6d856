/*
 * Reads a file's version resource into one heap block and answers queries from it. Load fills the
 * block and finds the fixed version data and the translation table, which are pointers into that
 * block and so live only until the next Reset or Load. The getters return zero or an empty string
 * while nothing is loaded, and string lookups depend on the translation currently selected.
 */
#include "tool/app/CVersionResourceReader.h"

#include <new>

#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"

namespace {

ULONGLONG combine(DWORD high, DWORD low) { return (static_cast<ULONGLONG>(high) << 32) | low; }

}  // namespace

// The pointers into the block are cleared along with it, so none is left dangling.
void CVersionResourceReader::Reset() {
    m_data.reset();
    m_language = 0;
    m_codePage = 1252;
    m_translations = nullptr;
    m_translationCount = 0;
    m_fixedInfo = nullptr;
}

bool CVersionResourceReader::Load(const std::wstring& fileName) {
    Reset();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &handle);
    if (size == 0) {
        return false;
    }
    m_data.reset(new (std::nothrow) BYTE[size]);
    if (!m_data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (!GetFileVersionInfoW(fileName.c_str(), handle, size, m_data.get())) {
        Reset();
        return false;
    }
    LPVOID fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(m_data.get(), L"\\", &fixed, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        Reset();
        return false;
    }
    m_fixedInfo = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    LPVOID translations = nullptr;
    // The table is optional: without it Load still succeeds, and GetValue uses language 0 with
    // code page 1252.
    if (VerQueryValueW(m_data.get(), L"\\VarFileInfo\\Translation", &translations, &length) &&
        length >= 4) {
        m_translations = static_cast<const WORD*>(translations);
        // The length is in bytes and a pair of WORDs takes 4, so 8 bytes make two translations.
        m_translationCount = length / 4;
        SelectTranslation(0);
    }
    return true;
}

ULONGLONG CVersionResourceReader::GetFileVersion() const {
    return m_fixedInfo ? combine(m_fixedInfo->dwFileVersionMS, m_fixedInfo->dwFileVersionLS) : 0;
}

ULONGLONG CVersionResourceReader::GetProductVersion() const {
    return m_fixedInfo ? combine(m_fixedInfo->dwProductVersionMS, m_fixedInfo->dwProductVersionLS)
                       : 0;
}

DWORD CVersionResourceReader::GetFileFlagsMask() const {
    return m_fixedInfo ? m_fixedInfo->dwFileFlagsMask : 0;
}
DWORD CVersionResourceReader::GetFileFlags() const {
    return m_fixedInfo ? m_fixedInfo->dwFileFlags : 0;
}
DWORD CVersionResourceReader::GetFileOS() const { return m_fixedInfo ? m_fixedInfo->dwFileOS : 0; }
DWORD CVersionResourceReader::GetFileType() const {
    return m_fixedInfo ? m_fixedInfo->dwFileType : 0;
}
DWORD CVersionResourceReader::GetFileSubtype() const {
    return m_fixedInfo ? m_fixedInfo->dwFileSubtype : 0;
}
ULONGLONG CVersionResourceReader::GetFileDate() const {
    return m_fixedInfo ? combine(m_fixedInfo->dwFileDateMS, m_fixedInfo->dwFileDateLS) : 0;
}

std::pair<WORD, WORD> CVersionResourceReader::GetTranslation(DWORD index) const {
    if (index >= m_translationCount) {
        return {0, 0};
    }
    return {m_translations[index * 2], m_translations[index * 2 + 1]};
}

// An index out of range leaves the current selection unchanged.
bool CVersionResourceReader::SelectTranslation(DWORD index) {
    if (index >= m_translationCount) {
        return false;
    }
    std::tie(m_language, m_codePage) = GetTranslation(index);
    return true;
}

std::wstring CVersionResourceReader::GetValue(const std::wstring& name) const {
    if (!m_data) {
        return {};
    }
    // Language 0x0409 with code page 1200 selects the table "040904b0".
    std::wstring path = platform::kernel::formatW(L"\\StringFileInfo\\%04x%04x\\%s", m_language,
                                                  m_codePage, name.c_str());
    LPVOID text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(m_data.get(), path.c_str(), &text, &length) || text == nullptr) {
        return {};
    }
    return static_cast<const wchar_t*>(text);
}
