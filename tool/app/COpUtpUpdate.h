#pragma once
// The update operation that takes a chip from its recovery or ROM boot mode into an updater
// firmware and drives the updater through the update transport protocol on its storage volume.
// The steps are a command list of the operation folder's "ucl.xml", run on the list worker; the
// operation follows the device through its resets and keeps a small table of id ranges for
// generating unique ids.
//
// The update transport object is shared: a command holds it while it runs, and the event thread
// drops its own reference when the volume goes (detaching the volume, which a running transfer
// notices between blocks) or when it makes a new one.

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tool/app/CUpdateOperation.h"
#include "tool/devices/UpdateTransportProtocol.h"

class COpUtpUpdate : public CUpdateOperation {
public:
    // Operation states.
    static constexpr int opListRunning = 9;
    static constexpr int opComplete = 10;

    // Results of the updater and of this operation's own checks.
    static constexpr int errorNoResponse = -65535;
    static constexpr int errorTimeout = -65530;
    static constexpr int errorLog = -65520;
    static constexpr int errorRange = -65519;
    static constexpr int errorFormat = -65518;
    static constexpr int errorNotCompleted = -1;

    // One entry of the id-range table.
    struct IdRange {
        std::wstring name;
        int lower = 0;
        int upper = 0;
        int current = 0;
        int next = 0;
    };
    static constexpr std::size_t idRangeCount = 10;

    COpUtpUpdate(ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port, COpInfo* info);
    ~COpUtpUpdate() override;

    // The reason text for a result.
    static const wchar_t* DeviceReason(int error);
    static const wchar_t* OpStateName(int state);
    // The path "pull" writes for a file path on the panel with that index (the path is in the run
    // folder: RunFolder.h).
    static std::wstring PullPath(const std::wstring& path, int panelIndex);
    // The size of a file the list names (0 when it cannot be had: the run then fails on it).
    static unsigned long long FileBytes(const std::wstring& path);

    // For tests: the id-range table as the last "log" commands left it.
    std::array<IdRange, idRangeCount> GetIdRanges() const;

    int GetDeviceState() override;
    bool KnowsPortDevice() const override { return PortState() != stateUnrecognised; }
    // Only from the chip's ROM or recovery mode (where a ROM load leaves it): a finished device is
    // greeted as such only when it came finished, not when an earlier list made it so.
    bool GoesOnFromServedChip() const override { return ListStartsFrom(PortState()); }
    // Where the list's "pull" commands (in the run folder) and "read" commands (in the operation
    // folder) put what they read: a pull as much as the largest file the list sends the chip (its
    // memory after the write), a read the length it gives.
    std::vector<ostrel::ReadBack> ReadBacks() const override;

protected:
    // The state of the device on the port, by its kind and the ids the list gives.
    int PortState() const;
    void OnStart() override;
    bool IsDeviceEvent(int event) const override;
    void OnDeviceEvent(int event) override;
    bool ListStartsFrom(int state) const override;
    int RunList() override;
    std::wstring FailureMessage(int error, const std::wstring& text, const std::wstring& cause) const override;
    int RunCommand(const UCL::Command& command) override;

private:
    // A Start on a device the list cannot start from: fails the run and says why.
    // The list's commands, after the check of their files; `failed` gets the words naming the
    // step that failed (and its file, when the check refused it), which the cause follows.
    int RunCommands(std::wstring& failed);
    int DoPush(const UCL::Command& command, bool& quiet);
    int DoPull(const UCL::Command& command);
    // Tells the log that the file an earlier run left at `path` (`bytes` long, where one went) was
    // dropped before a read into it, for want of room for both.
    void TellDroppedReadBack(const std::wstring& path, std::optional<unsigned long long> bytes);
    int DoDrop(const UCL::Command& command);
    // The result of a command that needs the updater's transport and has none: its cause is that
    // the chip left when the port no longer shows the updater.
    int NoTransport() const;
    // Passes a protocol operation's result on; a failure that is the device's own result is told
    // by its number, which may equal a system code without meaning it.
    int DeviceOutcome(const UpdateTransportProtocol& utp, int result);
    int DoFind(const UCL::Command& command);
    // After a find that saw the awaited state: lets the event thread catch up with that device.
    void AwaitEventThread(int awaited);
    // Every end of a find.
    void EndWait();
    // "find" and "boot" wait for the device in a state.
    static bool WaitsForTheDevice(const UCL::Command& command);
    static constexpr int arrivalPolls = 30;
    int DoLog(const UCL::Command& command);
    int DoBoot(const UCL::Command& command);
    int DoDeviceCommand(const UCL::Command& command);
    int LoadBootImage(const UCL::Command& command, int deviceIndex);
    int LoadRecoveryImage(const UCL::Command& command, int deviceIndex);
    // The "if" alternatives of a recovery load: updates m_habState by the device's security mode.
    // The error that kept the chip from answering its security mode, else 0.
    DWORD SelectAlternative(const UCL::Command& command, int deviceIndex);
    int DoRead(const UCL::Command& command);
    int DoBurn(const UCL::Command& command);
    // How long each transfer of a command with a chip may take, in seconds: the time-out the list
    // gives the command, else the transport's own.
    static UINT CommandTimeout(const UCL::Command& command);
    int ReadRanges(const std::wstring& body, const std::wstring& file);
    int ReadValues(const std::wstring& body, const std::wstring& file);
    int WriteValues(const std::wstring& body, const std::wstring& file);
    IdRange* FindRange(const std::wstring& name);
    // Replaces each "$(name)" by the current value of that range; false for an unknown name.
    bool SubstituteIds(std::wstring& body);

    // The update transport object: made on the port's device (a volume), dropped, or held by a
    // command while it runs.
    void CreateUtp();
    void ReleaseUtp();
    std::shared_ptr<UpdateTransportProtocol> HoldUtp() const;
    bool HasUtp() const;

    mutable std::mutex m_utpLock;
    std::shared_ptr<UpdateTransportProtocol> m_pUtp;
    // The alternative-selection state: 1 nothing decided, 3 an alternative matched, 0 a later
    // one skipped after a match, -1 one skipped, 2 two in a row did not match.
    static constexpr int habNone = 1;
    static constexpr int habMatched = 3;
    static constexpr int habDone = 0;
    static constexpr int habSkipped = -1;
    static constexpr int habFailed = 2;
    int m_habState = habNone;
    // The device on the port is the chip this operation's list took to its finished state (until
    // the event thread sees the port empty).
    std::atomic<bool> m_listFinishedDevice{false};
    mutable std::mutex m_rangeLock;
    std::wstring m_currentSection;
    std::array<IdRange, idRangeCount> m_idRanges;
};
