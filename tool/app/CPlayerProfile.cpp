/*
 * Loads a profile's player.ini into a list of operations, judges whether the profile can be used,
 * and writes edits back to the file. Load checks name, folder, file and version in that order,
 * then builds one operation for each line of the OPERATIONS section and keeps those lines in
 * m_readLines. WriteEdits relies on that copy: under a hold on the file it compares the section
 * with m_readLines and writes only when nothing differs, so a load has to come first. The outcome
 * of loading goes to the status members, that of writing edits to m_writeProblem.
 */
#include "tool/app/CPlayerProfile.h"

#include <fcntl.h>

#include <algorithm>
#include <cwchar>
#include <optional>

#include "platform/desktop/AppSettings.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/PrivateProfile.h"
#include "platform/desktop/ProfileText.h"
#include "platform/desktop/SystemMessages.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/files/HeldFile.h"
#include "platform/kernel/Format.h"
#include "tool/app/OperationType.h"
#include "tool/app/ProfilePaths.h"
#include "tool/app/ToolStrings.h"

using platform::kernel::formatW;

namespace {

// What makes the file's bytes no profile text at all, or empty: such a file would read as one
// with no VERSION, which sends the operator after the wrong fault.
std::wstring unreadableText(const std::wstring& path) {
    // An empty result means that no fault was found in the bytes; a file that cannot be read gives
    // the same.
    std::vector<BYTE> bytes;
    if (platform::files::readWholeFile(path, bytes) != ERROR_SUCCESS) return {};
    const auto text = platform::desktop::decodeProfileText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const std::string fault = platform::desktop::nulCharacterFault(text);
    // Widening character by character suits plain ASCII wording only.
    return std::wstring(fault.begin(), fault.end());
}

// Only Validate tests for these; Load refuses the two slashes by itself and leaves the rest to the
// folder lookup.
const wchar_t* const forbiddenCharacters = L"<>:\"/\\|*?";

// A name the settings could not keep: a line break would end its line there.
bool hasControlCharacter(const std::wstring& name) {
    // A tab (9) or line feed (10) is caught, a space (32) is not.
    return std::any_of(name.begin(), name.end(), [](wchar_t c) { return c < L' ' || c == L'\x7F'; });
}

bool isFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

CPlayerProfile::CPlayerProfile() {
    m_root = ostrel::folderOf(ostrel::executablePath()) + L"Profiles\\";
    if (!isFolder(m_root)) {
        CreateDirectoryW(m_root.c_str(), nullptr);
    }
}

void CPlayerProfile::SetStatus(int level, std::wstring text, std::wstring detail) {
    m_status = level;
    m_statusText = std::move(text);
    m_statusDetail = std::move(detail);
}

int CPlayerProfile::Load(const std::wstring& name) {
    // An empty name means the profile remembered in the settings; that may be empty too, which
    // Load() reports as none selected.
    m_name = name.empty() ? platform::desktop::appSettings().getString(
                                L"Player Profile", L"Player Description", L"")
                          : name;
    return Load();
}

int CPlayerProfile::Load() {
    // The status has to start at OK, because Conclude gives its warning only on an OK status.
    SetStatus(statusOk, ostrel::loadString(ostrel::IDS_PROFILE_STATUS_OK));
    m_updateOpIndex = -1;
    if (m_name.empty()) {
        SetStatus(statusError, ostrel::loadString(ostrel::IDS_PROFILE_NONE_SELECTED));
        return m_status;
    }
    // The name becomes a folder below the profiles folder and must stay there.
    if (!ostrel::staysInside(m_name) || m_name.find_first_of(L"\\/") != std::wstring::npos ||
        hasControlCharacter(m_name)) {
        SetStatus(statusError, ostrel::loadString(ostrel::IDS_PROFILE_INVALID_NAME));
        return m_status;
    }
    m_folder = m_root + m_name;
    if (!isFolder(m_folder)) {
        SetStatus(statusError, ostrel::formatString(ostrel::IDS_PROFILE_NO_DIRECTORY,
                                                    ostrel::shownPath(m_folder).c_str()));
        return m_status;
    }
    m_iniPath = m_folder + L"\\player.ini";
    if (GetFileAttributesW(m_iniPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        SetStatus(statusError,
                  ostrel::formatString(ostrel::IDS_PROFILE_NO_INI, ostrel::shownPath(m_iniPath).c_str()));
        return m_status;
    }
    if (const auto fault = unreadableText(m_iniPath); !fault.empty()) {
        const std::wstring invalid = ostrel::loadString(ostrel::IDS_INVALID_PROFILE);
        SetStatus(statusError, invalid,
                  formatW(L"%s: %s %s.", invalid.c_str(), ostrel::shownPath(m_iniPath).c_str(), fault.c_str()));
        return m_status;
    }
    wchar_t version[MAX_PATH] = {};
    GetPrivateProfileStringW(L"PROFILE", L"VERSION", L"", version, MAX_PATH, m_iniPath.c_str());
    // wcstol reads leading digits and gives 0 for text without any. So "2.1" counts as 2 and
    // passes, while "1.9" counts as 1 and "abc" as 0, and both are refused.
    if (version[0] == L'\0' || std::wcstol(version, nullptr, 10) <= 1) {
        const std::wstring invalid = ostrel::loadString(ostrel::IDS_INVALID_PROFILE);
        const std::wstring shown = ostrel::shownPath(m_iniPath);
        // The default above is empty, so a missing key and an empty value share the first wording;
        // the second shows the value that was found.
        const std::wstring fault =
            version[0] == L'\0'
                ? formatW(L"%s: %s has no VERSION under [PROFILE].", invalid.c_str(), shown.c_str())
                : formatW(L"%s: %s has VERSION=%s under [PROFILE]: the tool reads version 2 and above.",
                          invalid.c_str(), shown.c_str(), version);
        SetStatus(statusError, invalid, fault);
        return m_status;
    }

    m_operations.clear();
    int valid = 0;
    int index = 0;
    m_readLines = platform::desktop::readProfileSection(m_iniPath, L"OPERATIONS");
    for (const auto& line : m_readLines) {
        auto operation = std::make_unique<COpInfo>(this, line, index++);
        if (operation->Init() != 0) {
            // A line that fails Init stays in the list, disabled. WriteHeld builds the section's
            // new arrangement from this list, so lines that are not valid must be in it as well.
            operation->SetEnabled(false);
        } else {
            ++valid;
        }
        m_operations.push_back(std::move(operation));
    }
    Conclude(valid);
    return m_status;
}

void CPlayerProfile::Conclude(int valid) {
    // Raises the status and never lowers it. With 2 valid operations out of 3 an OK status becomes
    // a warning; with none valid, or no operations at all, it becomes an error. An error set
    // earlier keeps its own text, such as the one Validate gives for a bad name.
    if (valid > 0) {
        if (static_cast<std::size_t>(valid) < m_operations.size() && m_status == statusOk) {
            SetStatus(statusWarning, ostrel::loadString(ostrel::IDS_PROFILE_INVALID_OPERATIONS));
        }
    } else if (m_status < statusError) {
        SetStatus(statusError, ostrel::loadString(ostrel::IDS_PROFILE_NO_VALID_OPERATION));
    }
}

int CPlayerProfile::Validate() {
    // Judges the profile as it stands in memory, without reading the file. A good name also moves
    // m_folder and m_iniPath to that name, and whether the folder exists is not checked here.
    SetStatus(statusOk, ostrel::loadString(ostrel::IDS_PROFILE_STATUS_OK));
    if (m_name.empty()) {
        SetStatus(statusError, ostrel::loadString(ostrel::IDS_PROFILE_INVALID_NAME));
    } else if (m_name.find_first_of(forbiddenCharacters) != std::wstring::npos) {
        if (m_status < statusError) {
            SetStatus(statusError, ostrel::formatString(ostrel::IDS_PROFILE_FORBIDDEN_CHARACTERS,
                                                        forbiddenCharacters));
        }
    } else if (!ostrel::staysInside(m_name) || hasControlCharacter(m_name)) {
        // "." and ".." would name the profiles folder or the program folder.
        SetStatus(statusError, ostrel::loadString(ostrel::IDS_PROFILE_INVALID_NAME));
    } else {
        m_folder = m_root + m_name;
        m_iniPath = m_folder + L"\\player.ini";
    }
    int valid = 0;
    for (const auto& operation : m_operations) {
        // Uses the status the operation already holds, in place of another Init.
        if (operation->GetStatus() != 0) {
            operation->SetEnabled(false);
        } else {
            ++valid;
        }
    }
    Conclude(valid);
    return m_status;
}

int CPlayerProfile::WriteValue(int kind, const std::wstring& text) {
    // A refusal comes back as PrepareWrite gave it. Otherwise the caller gets the profile's
    // status, and a kind other than the two below writes nothing.
    if (const int refused = PrepareWrite(); refused != statusOk) {
        return refused;
    }
    if (kind == valueVersion) {
        WritePrivateProfileStringW(L"PROFILE", L"VERSION", text.c_str(), m_iniPath.c_str());
    } else if (kind == valuePlayer) {
        WritePrivateProfileStringW(L"PROFILE", L"PLAYER", text.c_str(), m_iniPath.c_str());
    }
    return m_status;
}

int CPlayerProfile::PrepareWrite() {
    // Changes m_statusText but not m_status. The return value tells the refusals apart:
    // statusError for a missing file, statusWarning when the user declines, and WriteEdits depends
    // on that difference.
    DWORD attributes = GetFileAttributesW(m_iniPath.c_str());
    if (m_iniPath.empty() || attributes == INVALID_FILE_ATTRIBUTES) {
        m_statusText = ostrel::formatString(ostrel::IDS_FILE_MISSING, ostrel::shownPath(m_iniPath).c_str());
        return statusError;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        const std::wstring shown = ostrel::shownPath(m_iniPath);
        std::wstring question = ostrel::formatString(ostrel::IDS_FILE_WRITE_PROTECTED, shown.c_str());
        if (AfxMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
            m_statusText = ostrel::formatString(ostrel::IDS_FILE_CANNOT_WRITE, shown.c_str());
            return statusWarning;
        }
        // Clears the read-only bit alone: attributes 0x21 (archive and read-only) become 0x20.
        // Nothing here sets it again after the write.
        SetFileAttributesW(m_iniPath.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    return statusOk;
}

bool CPlayerProfile::HasEdits() const {
    // A move counts as an edit even when no text changed: after two operations swap places, their
    // index no longer equals the index of the line they came from.
    return std::any_of(m_operations.begin(), m_operations.end(), [](const auto& operation) {
        return operation->IsLineEdited() || operation->IsSectionEdited() ||
               operation->GetIndex() != operation->GetLineIndex();
    });
}

bool CPlayerProfile::WriteEdits() {
    m_writeProblem.clear();
    // Without edits the file is not touched, so the user is not asked about write protection
    // either.
    if (!HasEdits()) {
        return true;
    }
    // Comes before the hold because it may wait for the user's answer, and other copies of the
    // tool should not wait along with it.
    if (const int refused = PrepareWrite(); refused != statusOk) {
        // Declined by the user, who knows; a file that is gone is told.
        if (refused == statusError) m_writeProblem = m_statusText;
        return false;
    }
    // Copies of the tool that share the profiles folder take turns: each changes the file as it
    // finds it under the hold, never as it read it earlier.
    const auto host = platform::files::hostPath(m_iniPath);
    // Waits until another copy lets go. The hold must stay a local of this function: it ends with
    // the scope and so covers the comparison and all writes in WriteHeld.
    const platform::files::HeldFile held =
        host ? platform::files::HeldFile::take(*host, O_RDONLY | O_CLOEXEC, 0, platform::files::HeldFile::Wait::yes)
             : platform::files::HeldFile();
    if (!held) {
        return FailWrite(CannotWrite(L"cannot hold", host ? platform::files::systemErrorOf(held.error())
                                                         : static_cast<DWORD>(ERROR_PATH_NOT_FOUND)));
    }
    return WriteHeld();
}

// Only builds the text; FailWrite is what stores it.
std::wstring CPlayerProfile::CannotWrite(const std::wstring& action, DWORD error) const {
    const std::wstring shown = ostrel::shownPath(m_iniPath);
    return formatW(L"%s (%s %s: %s)", ostrel::formatString(ostrel::IDS_FILE_CANNOT_WRITE, shown.c_str()).c_str(),
                   action.c_str(), shown.c_str(), platform::desktop::systemMessageText(error).c_str());
}

bool CPlayerProfile::WriteHeld() {
    // The comparison belongs inside the hold, because a change by another copy could otherwise
    // slip in between it and the write.
    if (std::wstring changed = ChangedSinceRead(); !changed.empty()) {
        return FailWrite(std::move(changed));
    }
    // The version and the PLAYER name stay as the file has them: writing "2" would take a newer
    // file's version down, and the name is the folder's anyway.
    std::vector<platform::desktop::IniDocument::Placed> placed;
    for (const auto& operation : m_operations) {
        placed.push_back({static_cast<std::size_t>(operation->GetLineIndex()),
                          operation->IsLineEdited() ? std::optional(operation->EditedLine()) : std::nullopt});
    }
    bool written = platform::desktop::arrangeProfileSection(m_iniPath, L"OPERATIONS", placed);
    for (const auto& operation : m_operations) {
        // The first failure stops the remaining sections, so the error text fetched below is not
        // replaced by that of a later write.
        if (written && operation->IsSectionEdited()) {
            written = operation->WriteSection(operation->GetFolder());
        }
    }
    if (!written) {
        // What the file holds is then what the profile is.
        return FailWrite(ostrel::formatString(ostrel::IDS_FILE_CANNOT_WRITE, ostrel::shownPath(m_iniPath).c_str()) +
                         L" (" + platform::desktop::lastProfileWriteError() + L")");
    }
    // Reached only when every write succeeded; after a failure the operations are not told that
    // they were written.
    for (const auto& operation : m_operations) {
        operation->Written();
    }
    // Takes the section as just written for the new baseline. Without this the next WriteEdits
    // would take its own change for someone else's and refuse.
    m_readLines = platform::desktop::readProfileSection(m_iniPath, L"OPERATIONS");
    return true;
}

bool CPlayerProfile::FailWrite(std::wstring problem) {
    // The copy must come before the move, which leaves the string without a reliable value. The
    // result is false in every case, so callers can return it directly.
    m_statusText = problem;
    m_writeProblem = std::move(problem);
    return false;
}

std::wstring CPlayerProfile::ChangedSinceRead() const {
    // A file that cannot be read cannot be compared, nor written.
    std::vector<BYTE> bytes;
    if (const DWORD error = platform::files::readWholeFile(m_iniPath, bytes); error != ERROR_SUCCESS) {
        return CannotWrite(L"cannot read", error);
    }
    // An empty result means unchanged. The OPERATIONS lines are compared whole, order included,
    // but an operation's own section only when it was edited here: a foreign change to a section
    // that will not be written does not block the write.
    bool changed = platform::desktop::readProfileSection(m_iniPath, L"OPERATIONS") != m_readLines;
    for (const auto& operation : m_operations) {
        changed = changed || (operation->IsSectionEdited() && operation->SectionChangedSinceRead());
    }
    if (!changed) return {};
    return formatW(L"%s changed since the configuration sheet read it (another copy of the tool or an editor wrote "
                   L"it): the change made on the \"Profiles\" page is not written over it.",
                   ostrel::shownPath(m_iniPath).c_str());
}

bool CPlayerProfile::IsReadOnly() const {
    const DWORD attributes = GetFileAttributesW(m_iniPath.c_str());
    // A missing file is not read-only: its attribute value has all bits set and has to be ruled
    // out before the bit is tested.
    return !m_iniPath.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

int CPlayerProfile::GetEnabledCount() const {
    return static_cast<int>(std::count_if(m_operations.begin(), m_operations.end(),
                                          [](const auto& operation) { return operation->IsEnabled(); }));
}

int CPlayerProfile::GetRunnableCount() const {
    return static_cast<int>(std::count_if(m_operations.begin(), m_operations.end(), [](const auto& operation) {
        // Narrower than GetEnabledCount: an enabled operation of a type that cannot run is left
        // out.
        return operation->IsEnabled() && ostrel::isRunnableOperationType(operation->GetType());
    }));
}

std::wstring CPlayerProfile::GetFirmwareVersion() const {
    for (const auto& operation : m_operations) {
        // The first enabled update operation in list order decides; an empty string means there is
        // none.
        if (operation->IsEnabled() && operation->GetType() == ostrel::opUpdate) {
            return operation->GetVersion();
        }
    }
    return {};
}
