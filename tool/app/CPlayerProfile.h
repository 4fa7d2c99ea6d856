#pragma once
// A profile: a named folder below the program's "Profiles" folder holding "player.ini" (the
// operations and their settings) and one folder per operation. The profile reads player.ini,
// builds and checks one description per operation, keeps a status for the user, and writes its
// own keys back.

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "tool/app/COpInfo.h"

class CPlayerProfile {
public:
    static constexpr int statusOk = 0;
    static constexpr int statusWarning = 1;
    static constexpr int statusError = 2;
    // A profile never loaded (the id of its message); counts as not valid.
    static constexpr int statusNotLoaded = 3314;

    // What WriteValue writes.
    static constexpr int valuePlayer = 0;
    static constexpr int valueVersion = 7;

    // Finds the profiles folder (created when missing).
    CPlayerProfile();
    CPlayerProfile(const CPlayerProfile&) = delete;
    CPlayerProfile& operator=(const CPlayerProfile&) = delete;

    // Loads the profile of the current name; the status level (0, 1 or 2).
    int Load();
    // Loads the named profile, or the one the settings name when `name` is empty.
    int Load(const std::wstring& name);
    // Checks the name and the descriptions again after they were edited.
    int Validate();
    // Writes [PROFILE] "VERSION" (valueVersion) or "PLAYER" (valuePlayer); the status level, or
    // 1 or 2 when the file is not written.
    int WriteValue(int kind, const std::wstring& text);
    // Whether the user changed the operations since they were read or written: one enabled or
    // disabled, their order, an update's command list.
    bool HasEdits() const;
    // Writes what the user changed, and nothing else: the lines of the operations whose flag
    // changed, the order of the lines (each with the comments above it), the sections of the
    // operations whose list changed. The change is made under a hold of player.ini that other
    // copies of the tool take too, and only on the file as this profile read it: a file another
    // copy (or an editor) changed since is not written over. False when player.ini was not
    // written (it is gone, it changed since it was read, it is write-protected and the user
    // declined, or the write failed); the status text then says so, and GetWriteProblem too
    // unless the user declined.
    bool WriteEdits();
    // Why the last WriteEdits could not write what the user changed; empty when it wrote it or
    // the user declined.
    const std::wstring& GetWriteProblem() const { return m_writeProblem; }

    bool IsValid() const { return m_status < statusError; }
    int GetEnabledCount() const;
    // The enabled operations a port panel runs: a profile with none would pass every chip
    // untouched.
    int GetRunnableCount() const;
    // The firmware version of the first enabled "UPDATE" operation; empty when there is none.
    std::wstring GetFirmwareVersion() const;

    const std::wstring& GetName() const { return m_name; }
    void SetName(const std::wstring& name) { m_name = name; }
    const std::wstring& GetRoot() const { return m_root; }
    const std::wstring& GetFolder() const { return m_folder; }
    const std::wstring& GetIniPath() const { return m_iniPath; }
    const std::vector<std::unique_ptr<COpInfo>>& GetOperations() const { return m_operations; }
    int GetStatus() const { return m_status; }
    const std::wstring& GetStatusText() const { return m_statusText; }
    // The status told whole, for standard output and the log: the file and its fault where the
    // status text names neither.
    const std::wstring& GetStatusDetail() const { return m_statusDetail.empty() ? m_statusText : m_statusDetail; }
    int GetUpdateOpIndex() const { return m_updateOpIndex; }
    // Exchanges two operations' places in the list (the profile page's moves).
    void SwapOperations(std::size_t first, std::size_t second) {
        std::swap(m_operations.at(first), m_operations.at(second));
    }
    // player.ini has the read-only attribute.
    bool IsReadOnly() const;
    void SetUpdateOpIndex(int index) { m_updateOpIndex = index; }

private:
    void SetStatus(int level, std::wstring text, std::wstring detail = {});
    // Whether player.ini may be written: statusOk, or 2 (missing) or 1 (write-protected and the
    // user declined to overwrite it), with the status text saying so.
    int PrepareWrite();
    void Conclude(int valid);
    // What changed in player.ini since this profile read it (or why it cannot be read), as the
    // user is told; empty when nothing did. Asked under the file's hold.
    std::wstring ChangedSinceRead() const;
    // Writes the user's change under the file's hold; false with m_writeProblem set.
    bool WriteHeld();
    bool FailWrite(std::wstring problem);
    // "Can not write to file: PATH." with what could not be done to it and the system's words.
    std::wstring CannotWrite(const std::wstring& action, DWORD error) const;

    std::wstring m_name;
    std::vector<std::unique_ptr<COpInfo>> m_operations;
    int m_status = statusNotLoaded;
    std::wstring m_statusText;
    std::wstring m_statusDetail;
    std::wstring m_root;
    std::wstring m_folder;
    std::wstring m_iniPath;
    int m_updateOpIndex = -1;
    // The [OPERATIONS] lines as this profile last read or wrote them.
    std::vector<std::wstring> m_readLines;
    std::wstring m_writeProblem;
};
