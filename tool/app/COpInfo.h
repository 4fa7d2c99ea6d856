#pragma once
// One configured operation of a profile: its line in the operations list (type keyword, folder,
// time-out, enabled flag), its own section of player.ini, and the files of its folder. It checks
// them when the profile is loaded and keeps a status and a message, and writes its section back
// when the profile is saved.

#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"
#include "tool/app/COpFileList.h"
#include "tool/app/OperationType.h"
#include "tool/devices/api/DriveEntry.h"

class CPlayerProfile;

class COpInfo {
public:
    // Status before the section was read (the id of its message).
    static constexpr int statusNotInitialized = 3000;

    // "UPDATE" option bits.
    static constexpr DWORD flagStaticIdFw = 1;
    static constexpr DWORD flagUseMultipleStaticIdFw = 2;
    static constexpr DWORD flagFat32 = 4;
    static constexpr DWORD flagWindowsCe = 8;

    // One data drive of an "UPDATE" operation.
    using DriveEntry = api::DriveEntry;

    // Parses the operations line ("KEYWORD=folder,timeout,enabled").
    COpInfo(CPlayerProfile* profile, const std::wstring& line, int index);

    // Reads the operation's section and folder; the status (0 valid, 1 not).
    int Init();
    int SetEnabled(bool enabled);
    // The profile page's edits, which the user made: the operation enabled or not, its place in
    // the operations list and the command list to run.
    void EditEnabled(bool enabled);
    void SetIndex(int index) { m_index = index; }
    void SetUclSection(const std::wstring& section) { m_uclSection = section; }
    // What the user changed since the profile was read or last written: the operations line (the
    // enabled flag) and the operation's own section (the command list). The tool's own decisions
    // (an operation that failed its checks, disabled) are no change of the file.
    bool IsLineEdited() const;
    bool IsSectionEdited() const { return m_uclSection != m_uclSectionWritten; }
    // The operations line with the user's changes.
    std::wstring EditedLine() const;
    // Where the operation's line stands in the file.
    int GetLineIndex() const { return m_lineIndex; }
    // The file now holds the operation as it is.
    void Written();
    // Writes the operation's settings to the section in place of the lines it owns; comments and
    // keys it does not write stay where they stood. False when the file could not be written.
    bool WriteSection(const std::wstring& section);
    // The file's command list for the operation is no longer the one read (or last written).
    bool SectionChangedSinceRead() const;

    CPlayerProfile* GetProfile() const { return m_pProfile; }
    bool IsEnabled() const { return m_enabled != 0; }
    int GetStatus() const { return m_status; }
    const std::wstring& GetStatusText() const { return m_statusText; }
    int GetTimeout() const { return m_timeout; }
    int GetIndex() const { return m_index; }
    const std::wstring& GetLine() const { return m_line; }
    int GetType() const { return m_type; }
    const std::wstring& GetKeyword() const { return m_keyword; }
    const std::wstring& GetFolder() const { return m_folder; }
    const std::wstring& GetFolderPath() const { return m_folderPath; }
    DWORD GetFlags() const { return m_flags; }
    const std::wstring& GetVersion() const { return m_version; }
    const std::wstring& GetUclSection() const { return m_uclSection; }
    const std::wstring& GetValue() const { return m_value; }
    BYTE GetDriveNumber() const { return m_driveNumber; }
    const std::vector<DriveEntry>& GetDrives() const { return m_drives; }
    const COpFileList& GetFiles() const { return m_files; }
    int GetBootFwIndex() const { return m_bootFwIndex; }
    // The path of the ucl.xml node; empty when there is none.
    std::wstring GetUclPath() const { return m_files.GetPath(m_uclIndex); }

private:
    void Fail(std::wstring text);
    bool CheckFolder();
    // The operation's ucl.xml is there and whole, and holds the list the operation names, with
    // commands the operation runs.
    bool CheckList();
    bool ScanFolder(const std::wstring& folder, COpFileList& list);
    void ReadUpdateSection();
    void ReadDriveLine(const std::wstring& line);
    void SetBootFirmware(const std::wstring& path);
    void SetUclFile(const std::wstring& path);
    std::wstring ReadKey(const wchar_t* key) const;

    CPlayerProfile* m_pProfile;
    int m_enabled = 1;
    // What the file says of the operation, and whether the user set the enabled flag.
    int m_enabledWritten = 1;
    bool m_enabledEdited = false;
    int m_lineIndex;
    std::wstring m_uclSectionWritten;
    int m_status = statusNotInitialized;
    int m_timeout = 0;
    std::wstring m_statusText;
    int m_index;
    std::wstring m_line;
    int m_type = ostrel::opNone;
    std::wstring m_keyword;
    std::wstring m_folder;
    std::wstring m_folderPath;
    // The folder named a place outside the profile (an absolute name or one with "..").
    bool m_folderRefused = false;
    // The line's time-out field as written when it is no number; empty otherwise.
    std::wstring m_timeoutRefused;
    DWORD m_flags = 0;
    BYTE m_driveNumber = 0;
    std::wstring m_version;
    int m_bootFwIndex = -1;
    int m_uclIndex = -1;
    std::wstring m_uclSection;
    COpFileList m_files;
    std::vector<DriveEntry> m_drives;
    std::wstring m_value;
};
