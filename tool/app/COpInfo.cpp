/*
 * Turns one line of a profile's [OPERATIONS] section into a checked operation, and back into text
 * when it is edited. The constructor only splits the line; Init then finds the type from the
 * keyword, checks the folder and reads what that type needs: drives, a file tree, a value or a
 * command list. Failures go through Fail, which leaves status 1 and a text for the operator.
 * WriteSection merges the operation's own lines into its section of the ini file, and Written
 * makes the present state the one later edits are compared with.
 */
#include "tool/app/COpInfo.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/desktop/PrivateProfile.h"
#include "platform/files/CaseFold.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"
#include "tool/app/CListReferenceCheck.h"
#include "tool/app/CPlayerProfile.h"
#include "tool/app/ListCommandTypes.h"
#include "tool/app/ProfilePaths.h"
#include "tool/app/ToolStrings.h"
#include "tool/app/UCL.h"
#include "tool/devices/api/QsFwComponent.h"

using platform::kernel::formatW;

namespace {

// Reading and writing share this table: a line containing one of these keys is not read as a
// drive, and on writing the same keys count as the update's own.
const wchar_t* const updateKeys[] = {L"STATIC_ID_FW", L"USE_MULTIPLE_STATIC_ID_FW", L"FILE_SYSTEM",
                                     L"WINDOWS_CE", L"UPDATE_BOOT_FW"};

// The keys an operation of the type writes to its own section, and whether the lines without a
// key are its own too (an update's drive lines, a load's file names). Every other line there is
// the operator's and stays as it is.
struct SectionOwnership {
    std::vector<std::wstring_view> keys;
    bool bareLines;

    bool owns(std::wstring_view line) const {
        const std::size_t equals = line.find(L'=');
        // A line without "=", such as "disk.sb,Main,1", has no key to compare, so the type alone
        // decides whose it is.
        if (equals == std::wstring_view::npos) return bareLines;
        std::wstring_view key = line.substr(0, equals);
        while (!key.empty() && (key.back() == L' ' || key.back() == L'\t')) key.remove_suffix(1);
        // Blanks before the "=" are gone by now and case is ignored, so "value =5" matches the key
        // VALUE.
        return std::any_of(keys.begin(), keys.end(), [key](std::wstring_view own) {
            return platform::files::equalsIgnoringCase(key, own);
        });
    }
};

SectionOwnership sectionOwnership(int type) {
    switch (type) {
        case ostrel::opUpdate:
            return {{std::begin(updateKeys), std::end(updateKeys)}, true};
        case ostrel::opCopy:
            return {{L"DRIVE_NUM"}, false};
        case ostrel::opOtp:
            return {{L"VALUE"}, false};
        case ostrel::opUtpUpdate:
        case ostrel::opKtUpdate:
            return {{L"UCL_INSTALL_SECTION"}, false};
        default:
            // The remaining types own no key, only the bare lines: a load lists plain file names.
            return {{}, true};
    }
}

bool fileExists(const std::wstring& path) {
    // Also true for a folder, since any readable attributes count.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A decimal integer as the runtime reads it; 0 when the text is not a number.
int decimal(const std::wstring& text) {
    // Reading stops at the first character that is no digit, so "30s" gives 30 and "abc" gives 0.
    // Text that must be a number throughout needs isDecimal as well.
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

// The whole text is a decimal integer (a sign, then digits).
bool isDecimal(const std::wstring& text) {
    // A sign moves the first digit to index 1, and the size must exceed that index: "+5" passes,
    // while "-" alone and an empty text do not.
    const std::size_t digits = !text.empty() && (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
    return text.size() > digits && text.find_first_not_of(L"0123456789", digits) == std::wstring::npos;
}

// The bit a drive tag adds to the operation's flags.
DWORD tagBit(int tag) {
    // Several tags can share a bit: 0x02 and 0x12 both give 4, 0x16 and 0x26 both give 4096. A tag
    // not listed adds nothing.
    switch (tag) {
        case 0x00: return 2;
        case 0x01: return 16;
        case 0x02:
        case 0x12: return 4;
        case 0x03: return 256;
        case 0x04: return 512;
        case 0x05: return 1024;
        case 0x06: return 32;
        case 0x0A: return 8;
        case 0x0B: return 64;
        case 0x16:
        case 0x26: return 4096;
        case 0x22: return 2048;
        case 0x50: return 1;
        case 0xFF: return 128;
        default: return 0;
    }
}

// Blanks around "=" and the commas of an operations line are the writer's, as around the "=" of
// any key: the fields are what stands between them.
std::wstring trimmed(const std::wstring& text) {
    const std::size_t first = text.find_first_not_of(L" \t");
    // Text of blanks alone has to leave here, because substr with npos as its start would throw.
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Empty fields are kept so that each value stays at its index: "a,,2" gives "a", "" and "2". The
// result has at least one field even for an empty line, which lets ReadDriveLine use fields[0]
// unchecked.
std::vector<std::wstring> splitFields(const std::wstring& line) {
    std::vector<std::wstring> fields;
    std::size_t pos = 0;
    while (true) {
        std::size_t comma = line.find(L',', pos);
        fields.push_back(line.substr(pos, comma == std::wstring::npos ? std::wstring::npos
                                                                       : comma - pos));
        if (comma == std::wstring::npos) {
            return fields;
        }
        pos = comma + 1;
    }
}

}  // namespace

// Splits "KEY=dir,30,1" into keyword KEY, folder dir, time-out 30 and enabled 1. Nothing is
// checked on disk yet; problems found here are only remembered, and Init reports them.
COpInfo::COpInfo(CPlayerProfile* profile, const std::wstring& line, int index)
    : m_pProfile(profile), m_lineIndex(index), m_index(index), m_line(line) {
    std::size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) {
        return;  // no keyword: reported as not supported
    }
    m_keyword = trimmed(line.substr(0, equals));
    std::wstring rest = line.substr(equals + 1);
    std::size_t comma = rest.find(L',');
    m_folder = trimmed(rest.substr(0, comma));
    rest = comma == std::wstring::npos ? std::wstring() : rest.substr(comma + 1);
    // Noted before `comma` is reused for the second comma, which separates the time-out from the
    // enabled field.
    bool timeoutGiven = comma != std::wstring::npos;
    comma = rest.find(L',');
    if (timeoutGiven) {
        // A time-out left out is 0; one that is no number is a typing error the operator is told
        // of (Init), never a time-out nobody wrote.
        const std::wstring timeout = trimmed(rest.substr(0, comma));
        m_timeout = decimal(timeout);
        if (!timeout.empty() && !isDecimal(timeout)) m_timeoutRefused = timeout;
    }
    bool enabledGiven = timeoutGiven && comma != std::wstring::npos;
    if (enabledGiven) {
        // All that follows the second comma is one field, and only exactly "1" enables: "01" or
        // "1,x" leaves the operation disabled.
        m_enabled = trimmed(rest.substr(comma + 1)) == L"1" ? 1 : 0;
    }
    // The state as the profile has it, against which IsLineEdited compares.
    m_enabledWritten = m_enabled;
    if (!m_folder.empty()) {
        // The folder must lie inside the profile's folder.
        if (ostrel::staysInside(m_folder)) {
            m_folderPath = profile->GetFolder() + L"\\" + m_folder;
        } else {
            // The path stays empty for a refused name, so no later step touches the disk with it;
            // CheckFolder reports it.
            m_folderRefused = true;
        }
    }
}

// Does not stop the caller, which must return by itself. When several checks fail in a row, the
// last text is the one kept.
void COpInfo::Fail(std::wstring text) {
    m_status = 1;
    m_statusText = std::move(text);
}

// Changes the state without marking the line as edited, so this alone never makes IsLineEdited
// true; EditEnabled is the way for a change that belongs in the profile.
int COpInfo::SetEnabled(bool enabled) {
    m_enabled = enabled ? 1 : 0;
    return m_status;
}

void COpInfo::EditEnabled(bool enabled) {
    SetEnabled(enabled);
    m_enabledEdited = true;
}

// Both conditions are needed: switching off and on again leaves the value as written, and the line
// then needs no rewriting.
bool COpInfo::IsLineEdited() const { return m_enabledEdited && m_enabled != m_enabledWritten; }

std::wstring COpInfo::EditedLine() const {
    // Built from the trimmed fields, so the blanks around them go: "KEY = dir , 30, 1" becomes
    // "KEY=dir,30,0" once disabled.
    return formatW(L"%s=%s,%d,%d", m_keyword.c_str(), m_folder.c_str(), m_timeout, m_enabled);
}

// To be called once the profile has been stored. A state set only through SetEnabled does not
// become the written one, since it was not an edit of the line.
void COpInfo::Written() {
    // Must come before the flag is cleared, because IsLineEdited reads that flag.
    if (IsLineEdited()) m_enabledWritten = m_enabled;
    m_enabledEdited = false;
    m_uclSectionWritten = m_uclSection;
    m_lineIndex = m_index;
}

// The section is named after the operation's folder. A missing key and an empty value both give an
// empty string, and a value longer than MAX_PATH - 1 characters is cut.
std::wstring COpInfo::ReadKey(const wchar_t* key) const {
    wchar_t buffer[MAX_PATH] = {};
    GetPrivateProfileStringW(m_folder.c_str(), key, L"", buffer, MAX_PATH,
                             m_pProfile->GetIniPath().c_str());
    return buffer;
}

// Each check relies on the one before it: the file exists, it parses, it has the wanted list, the
// list's commands are known to this type, and what they refer to holds up. The first failure sets
// the text and ends the checks.
bool COpInfo::CheckList() {
    // A list that could not run as written would leave every device unrecognised, pass over a
    // command, or end before its last command with the chip half updated: the profile says so
    // at once, and no port runs it.
    const std::wstring path = GetUclPath();
    const std::wstring shown = ostrel::shownPath(path);
    // The index alone is not enough, since SetUclFile adds a node even for a file that is not
    // there.
    if (m_uclIndex == -1 || !fileExists(path)) {
        Fail(formatW(L"Operation error: Can not find ucl.xml in %s.", ostrel::shownPath(m_folderPath).c_str()));
        return false;
    }
    UCL document;
    XmlParseInfo info;
    if (!document.LoadFile(path, info)) {
        const std::wstring reason = info.Problem().empty() ? std::wstring(L"no element") : info.Problem();
        Fail(formatW(L"Operation error: %s does not parse: %s", shown.c_str(), reason.c_str()));
        return false;
    }
    const auto list = document.GetList(m_uclSection);
    if (!list) {
        Fail(formatW(L"Operation error: Can not find \"%s\" <LIST/> in %s.", m_uclSection.c_str(), shown.c_str()));
        return false;
    }
    if (const auto unknown = ostrel::firstUnknownCommand(*list, m_type)) {
        Fail(formatW(L"Operation error: Unknown command in %s: %s.", shown.c_str(), unknown->ToString().c_str()));
        return false;
    }
    if (auto broken = CListReferenceCheck(document, m_type, m_folderPath, path).Check(*list)) {
        Fail(std::move(*broken));
        return false;
    }
    return true;
}

bool COpInfo::CheckFolder() {
    DWORD attributes = m_folderPath.empty() ? INVALID_FILE_ATTRIBUTES
                                            : GetFileAttributesW(m_folderPath.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it needs its own
    // test. An ordinary file with the folder's name is refused too.
    if (m_folderRefused || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A refused name is shown as the profile gives it, never as the place it would reach.
        const std::wstring shown = m_folderRefused
                                       ? ostrel::shownPath(m_pProfile->GetFolder()) + L"/" + m_folder
                                       : ostrel::shownPath(m_folderPath);
        Fail(ostrel::formatString(ostrel::IDS_OP_NO_DIRECTORY, shown.c_str()));
        return false;
    }
    return true;
}

// Returns 0 when the operation can run and otherwise the status Fail set, with the reason in the
// status text. The keyword comes first, because the type decides which of the later checks apply.
int COpInfo::Init() {
    m_type = ostrel::opNone;
    for (int type = 0; type < ostrel::matchableOperationTypes; ++type) {
        if (platform::files::equalsIgnoringCase(m_keyword, ostrel::operationKeywords[type])) {
            m_type = type;
            break;
        }
    }
    if (m_type == ostrel::opNone) {
        // Which line: a profile may hold several, and the page shows the message alone.
        std::wstring text = ostrel::loadString(ostrel::IDS_OP_NOT_SUPPORTED);
        // Drops the message's last character so that the colon and the offending line can follow
        // it.
        text.pop_back();
        Fail(formatW(L"%s: \"%s\" under [OPERATIONS] in %s.", text.c_str(), m_line.c_str(),
                     ostrel::shownPath(m_pProfile->GetIniPath()).c_str()));
        return m_status;
    }
    if (!m_timeoutRefused.empty()) {
        Fail(formatW(L"Operation error: the time-out \"%s\" of \"%s\" under [OPERATIONS] in %s is no number of "
                     L"seconds.",
                     m_timeoutRefused.c_str(), m_line.c_str(), ostrel::shownPath(m_pProfile->GetIniPath()).c_str()));
        return m_status;
    }
    // Drives and files are emptied before reading, and both indexes go back to -1 with them, since
    // they are positions in the emptied list.
    m_status = 0;
    m_statusText.clear();
    m_drives.clear();
    m_files.Clear();
    m_bootFwIndex = -1;
    m_uclIndex = -1;

    switch (m_type) {
        case ostrel::opUpdate:
            if (!CheckFolder()) return m_status;
            // Returns nothing: a bad drive line shows only in m_status, which is tested after the
            // switch.
            ReadUpdateSection();
            break;
        case ostrel::opCopy:
        case ostrel::opLoad:
            if (!CheckFolder() || !ScanFolder(m_folderPath, m_files)) return m_status;
            break;
        case ostrel::opOtp:
            if (!CheckFolder()) return m_status;
            m_value = ReadKey(L"VALUE");
            break;
        case ostrel::opUtpUpdate:
        case ostrel::opKtUpdate:
            if (!CheckFolder()) return m_status;
            // Keeps the name twice: m_uclSection may be edited, while the written copy lets
            // SectionChangedSinceRead notice a change in the ini file.
            m_uclSection = m_uclSectionWritten = ReadKey(L"UCL_INSTALL_SECTION");
            if (m_uclSection.empty()) {
                Fail(L"Operation error: UCL_INSTALL_SECTION= value was not found in player.ini "
                     L"file.");
                return m_status;
            }
            if (!ScanFolder(m_folderPath, m_files)) return m_status;
            // Comes after the scan, so that a ucl.xml found there is reused instead of listed
            // twice, and before CheckList, which needs the index set here.
            SetUclFile(m_folderPath + L"\\ucl.xml");
            if (!CheckList())
                return m_status;
            break;
        default:
            break;
    }
    // Keeps the OK text from covering an error left by ReadUpdateSection.
    if (m_status == 0) {
        m_statusText = ostrel::loadString(ostrel::IDS_OP_STATUS_OK);
    }
    return m_status;
}

// Lists a folder and, through recursion, its subfolders, each in its node's own list. A failure at
// any depth ends the whole scan.
bool COpInfo::ScanFolder(const std::wstring& folder, COpFileList& list) {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + L"\\*.*").c_str(), &data);
    bool ok = search != INVALID_HANDLE_VALUE;
    if (ok) {
        do {
            // Entering "." or ".." would make the recursion run without end or leave the folder.
            if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0) {
                continue;
            }
            std::wstring path = formatW(L"%s\\%s", folder.c_str(), data.cFileName);
            int position = list.Add(path, 0);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                COpFileList::Node* node = list.GetAt(position);
                node->subList = std::make_unique<COpFileList>(path);
                if (!ScanFolder(path, *node->subList)) {
                    // The inner call has already set the error text; only this level's search
                    // handle is left to close.
                    FindClose(search);
                    return false;
                }
            }
        } while (FindNextFileW(search, &data));
        // FindNextFileW returns false both at the end and on an error, and only the last error
        // tells them apart. It must be read before FindClose, which may change it.
        ok = GetLastError() == ERROR_NO_MORE_FILES;
        FindClose(search);
    }
    if (!ok) {
        Fail(ostrel::loadString(ostrel::IDS_OP_SYSTEM_ERROR));
        return false;
    }
    // Only the operation's own folder must hold something; an empty subfolder is accepted.
    if (&list == &m_files && m_files.GetCount() == 0) {
        Fail(ostrel::formatString(ostrel::IDS_OP_EMPTY_DIRECTORY, ostrel::shownPath(m_folderPath).c_str()));
        return false;
    }
    return true;
}

// Keeps at most one boot firmware node. The old one goes before the new one is added, because Add
// returns the last position and a later removal would shift it.
void COpInfo::SetBootFirmware(const std::wstring& path) {
    if (m_bootFwIndex != -1) {
        m_files.RemoveAt(m_bootFwIndex);
    }
    m_bootFwIndex = m_files.Add(path, 0);
}

void COpInfo::SetUclFile(const std::wstring& path) {
    // The search ignores case, so a scanned "UCL.XML" is found for "ucl.xml" and its position is
    // used.
    if (auto [node, position] = m_files.Find(path); node) {
        m_uclIndex = position;
        return;
    }
    if (m_uclIndex != -1) {
        m_files.RemoveAt(m_uclIndex);
    }
    m_uclIndex = m_files.Add(path, 0);
}

void COpInfo::ReadUpdateSection() {
    using platform::files::equalsIgnoringCase;
    if (equalsIgnoringCase(ReadKey(L"STATIC_ID_FW"), L"TRUE")) m_flags |= flagStaticIdFw;
    if (equalsIgnoringCase(ReadKey(L"FILE_SYSTEM"), L"FAT32")) m_flags |= flagFat32;
    if (equalsIgnoringCase(ReadKey(L"USE_MULTIPLE_STATIC_ID_FW"), L"TRUE")) {
        m_flags |= flagUseMultipleStaticIdFw;
    }
    if (equalsIgnoringCase(ReadKey(L"WINDOWS_CE"), L"TRUE")) m_flags |= flagWindowsCe;
    std::wstring bootFw = ReadKey(L"UPDATE_BOOT_FW");
    // A boot file that is named but absent is passed over without an error, and no boot firmware
    // is set from this key.
    if (!bootFw.empty() && fileExists(m_folderPath + L"\\" + bootFw)) {
        SetBootFirmware(m_folderPath + L"\\" + bootFw);
    }
    // The whole section: every line that names none of the option keys describes a drive.
    for (const auto& line :
         platform::desktop::readProfileSection(m_pProfile->GetIniPath(), m_folder)) {
        bool optionLine = false;
        for (const wchar_t* key : updateKeys) {
            optionLine = optionLine || line.find(key) != std::wstring::npos;
        }
        if (!optionLine) {
            ReadDriveLine(line);
        }
    }
}

// Reads name, description, type, tag in hexadecimal, size and flags: "disk.sb,Main,1,0x50,0,0" is
// a type 1 drive with tag 0x50, which adds bit 1 to the operation's flags. Fields left out or
// empty keep the defaults of DriveEntry.
void COpInfo::ReadDriveLine(const std::wstring& line) {
    std::vector<std::wstring> fields = splitFields(line);
    DriveEntry drive;
    const std::wstring& name = fields[0];
    // Lines with these names give the boot firmware instead of a drive, and only when the file
    // exists.
    if (name.find(L"qsmfgmsc") != std::wstring::npos ||
        name.find(L"updater.sb") != std::wstring::npos) {
        if (fileExists(m_folderPath + L"\\" + name)) {
            SetBootFirmware(m_folderPath + L"\\" + name);
        }
        return;
    }
    drive.file = m_folderPath + L"\\" + name;
    drive.filePosition = m_files.Add(drive.file, 0);
    if (fields.size() > 1 && !fields[1].empty()) drive.description = fields[1];
    if (fields.size() > 2 && !fields[2].empty()) drive.type = decimal(fields[2]);
    if (fields.size() > 3 && !fields[3].empty()) {
        drive.tag = static_cast<int>(std::wcstoul(fields[3].c_str(), nullptr, 16));
    }
    if (fields.size() > 4 && !fields[4].empty()) drive.sizeKb = decimal(fields[4]);
    if (fields.size() > 5 && !fields[5].empty()) drive.flags = decimal(fields[5]);
    // Type 255 ends here: the file stays in the list, but there is no drive entry and none of the
    // checks below apply.
    if (drive.type == 255) {
        return;
    }
    // These checks do not return, so a faulty drive is still recorded while the operation's status
    // becomes 1. Type 1 needs both its file and a description, type 2 only the description, type 0
    // neither.
    if (drive.type < 0 || drive.type > 2) {
        Fail(ostrel::loadString(ostrel::IDS_OP_INVALID_DRIVE_TYPE));
    }
    if (drive.type == 1 && !fileExists(drive.file)) {
        Fail(ostrel::formatString(ostrel::IDS_OP_MISSING_FILE, name.c_str()));
    }
    if ((drive.type == 1 || drive.type == 2) && drive.description.empty()) {
        Fail(ostrel::formatString(ostrel::IDS_OP_NO_DESCRIPTION, name.c_str()));
    }
    if (drive.tag >= 0 && drive.tag < 256) {
        m_flags |= tagBit(drive.tag);
    }
    if (drive.tag == 0x00 || drive.tag == 0x50) {
        QsFwComponent image(drive.file, QsFwComponent::sourceFileThenResource);
        // An image that does not load leaves the version as it was; with several such drives, the
        // last one that loads decides it.
        if (image.GetLoadError() == ERROR_SUCCESS) {
            m_version = image.GetProductVersion().ToString();
        }
    }
    m_drives.push_back(std::move(drive));
}

bool COpInfo::SectionChangedSinceRead() const {
    // Read as Init reads it.
    return ReadKey(L"UCL_INSTALL_SECTION") != m_uclSectionWritten;
}

// Builds the lines in the form Init reads them and returns the result of the merge. The caller
// names the section, which therefore need not be the present folder.
bool COpInfo::WriteSection(const std::wstring& section) {
    // An operation the tool does not know has nothing of its own to write there.
    if (m_type == ostrel::opNone) return true;
    std::vector<std::wstring> lines;
    switch (m_type) {
        case ostrel::opUpdate: {
            const std::pair<DWORD, const wchar_t*> options[] = {
                {flagStaticIdFw, L"STATIC_ID_FW=TRUE"},
                {flagUseMultipleStaticIdFw, L"USE_MULTIPLE_STATIC_ID_FW=TRUE"},
                {flagFat32, L"FILE_SYSTEM=FAT32"},
                {flagWindowsCe, L"WINDOWS_CE=TRUE"}};
            for (const auto& [flag, text] : options) {
                // An option that is off gets no line at all, which reads back as off because
                // ReadKey then returns an empty string.
                if (m_flags & flag) lines.emplace_back(text);
            }
            if (m_bootFwIndex != -1) {
                lines.push_back(L"UPDATE_BOOT_FW=" + m_files.GetName(m_bootFwIndex));
            }
            for (const auto& drive : m_drives) {
                // Only the bare name is written, as ReadDriveLine puts the folder in front again.
                // The tag goes out in hexadecimal to match how it is read: 80 becomes 0x50.
                std::size_t slash = drive.file.find_last_of(L"\\/");
                std::wstring name =
                    slash == std::wstring::npos ? drive.file : drive.file.substr(slash + 1);
                lines.push_back(formatW(L"%s,%s,%d,0x%02X,%d,%d", name.c_str(),
                                        drive.description.c_str(), drive.type, drive.tag,
                                        drive.sizeKb, drive.flags));
            }
            break;
        }
        case ostrel::opCopy:
            lines.push_back(formatW(L"DRIVE_NUM=%d", m_driveNumber));
            break;
        case ostrel::opOtp:
            lines.push_back(formatW(L"VALUE=%s", m_value.c_str()));
            break;
        case ostrel::opUtpUpdate:
        case ostrel::opKtUpdate:
            lines.push_back(formatW(L"UCL_INSTALL_SECTION=%s", m_uclSection.c_str()));
            break;
        default:
            // Names the top level only; the files of a subfolder are in its own list and get no
            // lines.
            for (int i = 0; i < m_files.GetCount(); ++i) {
                lines.push_back(m_files.GetName(i));
            }
            break;
    }
    const SectionOwnership ownership = sectionOwnership(m_type);
    return platform::desktop::mergeProfileSection(m_pProfile->GetIniPath(), section, lines,
                                                  [&ownership](std::wstring_view line) { return ownership.owns(line); });
}
