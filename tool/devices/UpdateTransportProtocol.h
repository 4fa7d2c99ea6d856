#pragma once
// Drives the updater program on a device that shows itself as a storage volume, through the
// update transport protocol: text commands, polls and data blocks carried in vendor SCSI command
// blocks over the volume's pass-through. Four operations for the update operation's command
// lists: UtpCommand (run a command and wait until the device has finished it), UtpRead (run a
// command that returns a file), UtpWrite (run a command that takes a file) and UtpDrop (send a
// command after which the device leaves the bus, without waiting). Each reports its progress to
// the volume's listeners.
//
// One per volume an update operation talks to, owned by that operation and used on its worker
// thread. The operation detaches the volume when the device departs (DetachVolume, from any
// thread); a running write notices it between blocks and ends with 6. Tags come from one counter
// shared by every port, advanced atomically.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/kernel/WinTypes.h"
#include "tool/devices/Device.h"

class Volume;

class UpdateTransportProtocol {
public:
    class State;
    class StartState;
    class DoneState;
    class BusyState;
    class GetDataState;
    class PutDataState;
    class Transaction;
    class CommandTransaction;
    class ReadTransaction;
    class WriteTransaction;

    enum StateId { startState = 0, doneState = 1, busyState = 2, getDataState = 3, putDataState = 4 };

    // Results besides 0, an EXIT reply's result and the system's codes.
    static constexpr std::int32_t resultStalled = -65535;
    static constexpr std::int32_t resultIllegalResponse = -65536;
    static constexpr DWORD maxStalledPolls = 3;
    static constexpr ULONGLONG blockSize = 0x10000;
    // During a write, progress is reported only at multiples of this.
    static constexpr ULONGLONG writeReportStep = 0x600000;
    // A device announcing more than this for a read is refused before a byte is read.
    static constexpr ULONGLONG maxReadSize = 0x40000000;

    // Opens and locks the volume and asks the updater for its protocol version. A null volume
    // makes a protocol that sends nothing. The protocol uses the volume until it is detached or
    // its class lets go of it (the chip left); a command holds it until it returns. Owning it, a
    // protocol kept by an operation after its run would keep a departed chip's volume and disk.
    explicit UpdateTransportProtocol(std::shared_ptr<Volume> volume);
    ~UpdateTransportProtocol();
    UpdateTransportProtocol(const UpdateTransportProtocol&) = delete;
    UpdateTransportProtocol& operator=(const UpdateTransportProtocol&) = delete;

    // Unlocks the volume (unless a drop already left the bus) and closes it; once only.
    void Close();

    std::int32_t UtpCommand(const std::wstring& command);
    // The file is replaced only by a read that succeeded; one that cannot be written ends the
    // read with the system's error for it (ERROR_DISK_FULL for a full disk).
    std::int32_t UtpRead(const std::wstring& command, const std::wstring& fileName,
                         const Device::NotifyFunctor& listener);
    std::int32_t UtpWrite(const std::wstring& command, const std::wstring& fileName,
                          const Device::NotifyFunctor& listener);
    // The information field of the reply (-1 after a PASS without sense data).
    std::int32_t UtpDrop(const std::wstring& command);

    void DetachVolume();
    // Null once detached or once the volume is gone.
    std::shared_ptr<Volume> GetVolume() const;
    DWORD GetProtocolVersion() const { return m_protocolVersion; }
    bool IsDropped() const { return m_dropped; }
    // The last operation's result is the device's own (its EXIT reply's), not the system's or
    // the protocol's, though it may share its number with a system code.
    bool EndedByDevice() const { return m_endedByDevice; }
    // The bytes of the file an earlier read left that the last UtpRead removed first, the disk
    // having no room for it and the new one at once; none where it stayed.
    std::optional<unsigned long long> DroppedEarlierFile() const { return m_droppedEarlier; }

    // Names of response codes' states, for the done texts.
    static std::wstring StateName(int id);
    // The next tag of the process-wide counter, and its current value.
    static DWORD NextTag();
    static DWORD CurrentTag();

private:
    // The device has gone: nothing was done, and the caller must not take it for success.
    static std::int32_t Gone();
    // Sends the message of the transaction's current state through the volume's pass-through.
    void Send(Volume& volume, State& state, Device::NotifyStruct& record);

    mutable std::mutex m_volumeMutex;
    std::weak_ptr<Volume> m_volume;
    HANDLE m_handle = nullptr;
    bool m_dropped = false;
    bool m_endedByDevice = false;
    std::optional<unsigned long long> m_droppedEarlier;
    DWORD m_protocolVersion = 0;
    // Why the volume could not be opened and locked (0 when it was): the cause of every failure
    // of the requests sent on the handle that never opened.
    DWORD m_openError = 0;

    friend class Transaction;
};
