#pragma once
// Reads the version resource of an executable file: the fixed part (versions, flags, type, date)
// and the texts of the current language and code page.

#include <memory>
#include <string>
#include <utility>

#include "platform/desktop/VersionInfo.h"
#include "platform/kernel/WinTypes.h"

class CVersionResourceReader {
public:
    CVersionResourceReader() = default;
    CVersionResourceReader(const CVersionResourceReader&) = delete;
    CVersionResourceReader& operator=(const CVersionResourceReader&) = delete;

    // Reads the file's version resource (resetting first); false when it has none.
    bool Load(const std::wstring& fileName);
    void Reset();

    const VS_FIXEDFILEINFO* GetFixedInfo() const { return m_fixedInfo; }
    // Most significant 32 bits first, then the least significant.
    ULONGLONG GetFileVersion() const;
    ULONGLONG GetProductVersion() const;
    DWORD GetFileFlagsMask() const;
    DWORD GetFileFlags() const;
    DWORD GetFileOS() const;
    DWORD GetFileType() const;
    DWORD GetFileSubtype() const;
    ULONGLONG GetFileDate() const;

    DWORD GetTranslationCount() const { return m_translationCount; }
    // The i-th language and code page; zeros out of range.
    std::pair<WORD, WORD> GetTranslation(DWORD index) const;
    bool SelectTranslation(DWORD index);
    WORD GetLanguage() const { return m_language; }
    WORD GetCodePage() const { return m_codePage; }

    // The text under "\StringFileInfo\<language><code page>\<name>"; empty when absent.
    std::wstring GetValue(const std::wstring& name) const;
    std::wstring GetCompanyName() const { return GetValue(L"CompanyName"); }
    std::wstring GetFileDescription() const { return GetValue(L"FileDescription"); }
    std::wstring GetFileVersionText() const { return GetValue(L"FileVersion"); }
    std::wstring GetInternalName() const { return GetValue(L"InternalName"); }
    std::wstring GetLegalCopyright() const { return GetValue(L"LegalCopyright"); }
    std::wstring GetOriginalFilename() const { return GetValue(L"OriginalFilename"); }
    std::wstring GetProductName() const { return GetValue(L"Productname"); }
    std::wstring GetProductVersionText() const { return GetValue(L"ProductVersion"); }
    std::wstring GetComments() const { return GetValue(L"Comments"); }
    std::wstring GetLegalTrademarks() const { return GetValue(L"LegalTrademarks"); }
    std::wstring GetPrivateBuild() const { return GetValue(L"PrivateBuild"); }
    std::wstring GetSpecialBuild() const { return GetValue(L"SpecialBuild"); }

private:
    WORD m_language = 0;
    WORD m_codePage = 1252;
    std::unique_ptr<BYTE[]> m_data;
    const WORD* m_translations = nullptr;
    DWORD m_translationCount = 0;
    const VS_FIXEDFILEINFO* m_fixedInfo = nullptr;
};
