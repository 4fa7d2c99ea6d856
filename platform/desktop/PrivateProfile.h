#pragma once
// Private-profile (INI) files under the system's wide call names, with their semantics: names
// compare ignoring case, a missing key gives the default, lists come as texts each ended by a
// null with one more null at the end, and a list cut to the buffer reports size - 2. Writes change
// only the lines concerned and keep the rest of the file. Files hold the tool's narrow text, or
// UTF-16 after its byte-order mark, and are written back as they were read (ProfileText.h).
//
// Readers of whole sections should use readProfileSection: it has no size limit, so a section
// read and written back never loses lines.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/IniDocument.h"
#include "platform/desktop/ProfileText.h"
#include "platform/kernel/WinTypes.h"

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName);
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);
// Decimal, or hexadecimal after "0x"; a value that is not a number reads as 0.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// A null key removes the section, a null value removes the key.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
// Replaces the section's lines with `lines` (texts each ended by a null, one more null at the end).
BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName);

namespace platform::desktop {

// A file's bytes as the profile calls read them, and a document as they write it in `encoding`.
IniDocument profileDocument(std::string_view bytes);
std::string profileBytes(const IniDocument& document, ProfileEncoding encoding = ProfileEncoding::narrow);
// A value as GetPrivateProfileIntW reads it.
UINT profileNumber(std::wstring_view text);
// The text to write for `value` so that a lookup gives it back as it is: the reader trims a value
// and drops one pair of quotes around it, so a value it would change is written within quotes.
// Null for a value with a line break, which no line holds.
std::optional<std::wstring> profileStoredValue(std::wstring_view value);

// What the last write of this thread that failed could not do, to which file, in the system's
// words ("cannot create /x/Ostrel.ini.tmp: There is not enough space on the disk.").
std::wstring lastProfileWriteError();

// Every line of the section as written (comments and blank lines left out); empty when the file
// or the section is missing.
// The key's value, with no length limit; null when the file, section or key is missing.
std::optional<std::wstring> readProfileValue(const std::wstring& fileName,
                                             const std::wstring& section, const std::wstring& key);
std::vector<std::wstring> readProfileSection(const std::wstring& fileName,
                                             const std::wstring& section);
// The sections and keys the file holds more than once (IniDocument::repeats); none when the file
// is missing.
std::vector<IniDocument::Repeated> readProfileRepeats(const std::wstring& fileName);
BOOL writeProfileSection(const std::wstring& fileName, const std::wstring& section,
                         const std::vector<std::wstring>& lines);
// The section's own lines (those `own` takes) become `lines`, in place; comments and the lines of
// others stay where they stood (IniDocument::mergeSection).
BOOL mergeProfileSection(const std::wstring& fileName, const std::wstring& section,
                         const std::vector<std::wstring>& lines, const IniDocument::LineOwner& own);

// The section's lines in a new order, each with the comments above it (IniDocument::arrangeSection).
BOOL arrangeProfileSection(const std::wstring& fileName, const std::wstring& section,
                           const std::vector<IniDocument::Placed>& placed);

}  // namespace platform::desktop
