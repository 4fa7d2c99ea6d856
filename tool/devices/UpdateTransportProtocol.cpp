/*
 * Talks to a device's updater over one opened volume handle. Commands, reads and writes run as
 * transactions: each round sends the current state's message, then Next moves on, until a done
 * state carries the result; a drop sends a single message instead. The constructor opens the
 * handle and asks for the protocol version, and Close gives the handle back. The volume is held
 * weakly between operations, while each operation takes a strong reference for its own length and
 * ends with ERROR_INVALID_HANDLE when there is none. Progress goes to the volume's listeners in a
 * record that is refilled as the operation advances.
 */
#include "tool/devices/UpdateTransportProtocol.h"

#include <optional>
#include <vector>

#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/UniqueHandle.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/ReadBackFile.h"
#include "tool/devices/UtpTransaction.h"
#include "tool/devices/Volume.h"

using platform::kernel::formatW;

namespace {

std::atomic<DWORD> transactionCounter{0};

// Both values count as closed: null is what a new or closed protocol holds, INVALID_HANDLE_VALUE
// is what a failed CreateFileW returns.
bool isOpen(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// The size of a file, or nothing when it cannot be read.
std::optional<DWORD> fileSize(const std::wstring& fileName) {
    platform::files::installFileLayer();
    platform::UniqueHandle<> file(CreateFileW(fileName.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return std::nullopt;
    }
    DWORD high = 0;
    DWORD low = GetFileSize(file.get(), &high);
    // Only sizes that fit the low 32 bits are accepted; a file of 4 GiB or more has a nonzero high
    // part and counts as unreadable.
    if (low == INVALID_FILE_SIZE || high != 0) {
        return std::nullopt;
    }
    return low;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again and cannot loop forever.
std::wstring replaceAll(std::wstring text, const std::wstring& what, const std::wstring& with) {
    for (std::size_t at = text.find(what); at != std::wstring::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// A listener registered with a volume for the length of one call.
class ListenerScope {
public:
    ListenerScope(Volume& volume, const Device::NotifyFunctor& listener)
        : m_volume(volume), m_handle(volume.Register(listener)) {}
    // Unregisters on every way out of the enclosing block. The scope holds only a reference, so
    // the caller's strong pointer to the volume must be declared before it and outlive it.
    ~ListenerScope() { m_volume.Unregister(m_handle); }
    ListenerScope(const ListenerScope&) = delete;
    ListenerScope& operator=(const ListenerScope&) = delete;

private:
    Volume& m_volume;
    Device::ListenerHandle m_handle;
};

}  // namespace

// The increment happens first, so the first tag handed out is 1, and threads asking at the same
// moment get different numbers.
DWORD UpdateTransportProtocol::NextTag() { return ++transactionCounter; }

// The tag last handed out to any port, read without using up a new one.
DWORD UpdateTransportProtocol::CurrentTag() { return transactionCounter.load(); }

std::wstring UpdateTransportProtocol::StateName(int id) {
    switch (id) {
        case startState: return L"StartState";
        case doneState: return L"DoneState";
        case busyState: return L"BusyState";
        case getDataState: return L"GetDataState";
        case putDataState: return L"PutDataState";
        default: return L"UnknownState";
    }
}

UpdateTransportProtocol::UpdateTransportProtocol(std::shared_ptr<Volume> volume) : m_volume(volume) {
    if (volume == nullptr) {
        return;
    }
    m_handle = volume->OpenForRawAccess(true);
    // Kept at once, because later system calls may overwrite the thread's last error; Send notes
    // it again before each message.
    if (!isOpen(m_handle))
        m_openError = GetLastError();
    Device::NotifyStruct record(L"Not used", 0, 0);
    api::Poll poll(CurrentTag(), api::Poll::getUtpVersion);
    volume->PassThrough(m_handle, poll, nullptr, record);
    // The version stays 0 unless the poll is answered with EXIT, whose information field carries
    // it.
    if (poll.GetResponseCode() == api::ScsiUtpMsg::EXIT) {
        m_protocolVersion = poll.GetResponseInfo();
    }
}

UpdateTransportProtocol::~UpdateTransportProtocol() { Close(); }

// The handle is closed even when the volume object is gone; only the unlocking needs that object.
// Clearing the handle and setting the dropped flag turn a second call, such as the destructor's
// after an explicit Close, into a no-op.
void UpdateTransportProtocol::Close() {
    const std::shared_ptr<Volume> volume = GetVolume();
    if (!m_dropped && volume != nullptr && isOpen(m_handle)) {
        volume->Unlock(m_handle, false);
    }
    if (isOpen(m_handle)) {
        CloseHandle(m_handle);
    }
    m_handle = nullptr;
    m_dropped = true;
}

// Resets only the protocol's weak reference. An operation already running keeps its own strong
// one, so the volume is not destroyed under it.
void UpdateTransportProtocol::DetachVolume() {
    std::lock_guard lock(m_volumeMutex);
    m_volume.reset();
}

// The mutex pairs with DetachVolume, which may run on another thread. Callers must keep the
// returned pointer for as long as they use the volume.
std::shared_ptr<Volume> UpdateTransportProtocol::GetVolume() const {
    std::lock_guard lock(m_volumeMutex);
    return m_volume.lock();
}

// The noted cause says that the device is not connected, while the returned code is 6
// (ERROR_INVALID_HANDLE).
std::int32_t UpdateTransportProtocol::Gone() {
    FailureCause::Note(ERROR_DEVICE_NOT_CONNECTED);
    return ERROR_INVALID_HANDLE;
}

void UpdateTransportProtocol::Send(Volume& volume, State& state, Device::NotifyStruct& record) {
    FailureCause::Note(m_openError);
    volume.PassThrough(m_handle, *state.GetMessage(), nullptr, record);
}

// Each round sends first and calls Next afterwards, since Next decides by the reply that the
// message now holds. The final record repeats the done state's text and result with inProgress
// cleared, which tells listeners that no more will follow.
std::int32_t UpdateTransportProtocol::UtpCommand(const std::wstring& command) {
    m_endedByDevice = false;
    CommandTransaction transaction(*this, command);
    Device::NotifyStruct record(L"UtpCommand", 2, 0);
    record.SetText(formatW(L"UtpCommand(%s) tag:%d", command.c_str(), transaction.GetTag()));
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr) {
        return Gone();
    }
    volume->Notify(record);
    record.maximum = static_cast<std::int32_t>(transaction.GetTotal());
    while (!transaction.IsDone()) {
        Send(*volume, *transaction.GetState(), record);
        record.position = static_cast<std::int32_t>(transaction.GetPosition());
        volume->Notify(record);
        transaction.Next();
    }
    const DoneState& done = transaction.GetDone();
    m_endedByDevice = transaction.EndedByDevice();
    record.SetText(done.ToString());
    record.error = done.GetResult();
    record.inProgress = false;
    volume->Notify(record);
    return done.GetResult();
}

std::int32_t UpdateTransportProtocol::UtpRead(const std::wstring& command,
                                              const std::wstring& fileName,
                                              const Device::NotifyFunctor& listener) {
    m_endedByDevice = false;
    m_droppedEarlier.reset();
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr) {
        return Gone();
    }
    ReadTransaction transaction(*this, command);
    ReadBackFile file(fileName);
    std::int32_t result = 0;
    {
        // The inner block ends the listener's registration before the file is kept or the result
        // returned.
        ListenerScope scope(*volume, listener);
        Device::NotifyStruct record(L"UtpRead", 1, 0);
        record.SetText(formatW(L"UtpRead(%s, %s) tag:%d", command.c_str(), fileName.c_str(),
                               transaction.GetTag()));
        volume->Notify(record);
        while (!transaction.IsDone()) {
            // The reference serves this round only: the reply and the state's text are read
            // through it before Next moves the transaction on.
            State& state = *transaction.GetState();
            Send(*volume, state, record);
            if (state.GetId() == getDataState) {
                // The device told the size before its first block.
                file.Expect(static_cast<unsigned long long>(transaction.GetTotal()));
                file.Append(transaction.TakeBlock(state.GetMessage()->GetResponseData()));
            }
            record.maximum = static_cast<std::int32_t>(transaction.GetTotal());
            record.position = static_cast<std::int32_t>(transaction.GetPosition());
            record.SetText(formatW(L"%s // pos:%d", state.ToString().c_str(), record.position));
            volume->Notify(record);
            transaction.Next();
        }
        const DoneState& done = transaction.GetDone();
        m_endedByDevice = transaction.EndedByDevice();
        record.SetText(done.ToString());
        record.error = done.GetResult();
        record.inProgress = false;
        volume->Notify(record);
        result = done.GetResult();
    }
    // Taken over before the result is looked at, so a failed read also tells whether the earlier
    // file was removed.
    m_droppedEarlier = file.Dropped();
    // A failed read leaves an earlier file of that name as it was, unless it went for room.
    if (result != 0) {
        return result;
    }
    // The device's part has succeeded here, so the outcome of putting the file in place becomes
    // the result of the read.
    return file.Keep();
}

std::int32_t UpdateTransportProtocol::UtpWrite(const std::wstring& command,
                                               const std::wstring& fileName,
                                               const Device::NotifyFunctor& listener) {
    m_endedByDevice = false;
    std::wstring text = command;
    // The device learns the length from the command text: with a file of 1000 bytes, each
    // @FILESIZE becomes 1000. This must happen before the transaction is built, which takes the
    // finished text.
    if (text.find(L"@FILESIZE") != std::wstring::npos) {
        auto size = fileSize(fileName);
        if (!size) {
            return ERROR_OPEN_FAILED;
        }
        text = replaceAll(text, L"@FILESIZE", formatW(L"%d", static_cast<int>(*size)));
    }
    WriteTransaction transaction(*this, text, fileName);
    // A total of zero means there is no data to send, so the write ends before the device is sent
    // anything.
    if (transaction.GetTotal() == 0) {
        return ERROR_OPEN_FAILED;
    }
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr) {
        return Gone();
    }
    // The strong pointer held here keeps the weak one from expiring, so during the write this
    // turns true only through DetachVolume.
    const auto gone = [&] { return GetVolume() != volume; };
    // The volume object is held while the write runs, so the listener is removed from it even
    // when the device has gone meanwhile.
    ListenerScope scope(*volume, listener);
    Device::NotifyStruct record(L"UtpWrite", 2, static_cast<std::int32_t>(transaction.GetTotal()));
    record.SetText(formatW(L" UtpWrite(%s, %s) tag:%d totalSize:%d", text.c_str(),
                           fileName.c_str(), transaction.GetTag(),
                           static_cast<int>(transaction.GetTotal())));
    record.error = 0;
    volume->Notify(record);
    for (;;) {
        if (transaction.IsDone()) {
            const DoneState& done = transaction.GetDone();
            m_endedByDevice = transaction.EndedByDevice();
            record.SetText(done.ToString());
            record.error = done.GetResult();
            record.inProgress = false;
            // A device that left by now yields 6 in place of the done result, and listeners get no
            // final record.
            if (gone()) {
                return Gone();
            }
            volume->Notify(record);
            return done.GetResult();
        }
        if (gone()) {
            return Gone();
        }
        const std::int64_t before = transaction.GetPosition();
        Send(*volume, *transaction.GetState(), record);
        transaction.Next();
        const std::int64_t position = transaction.GetPosition();
        record.position = static_cast<std::int32_t>(position);
        // Rounds that moved no data, such as polls, are skipped, or they would repeat the last
        // report. Of the others only multiples of 0x600000 pass: 0x600000 leaves remainder 0 and
        // is reported, 0x610000 leaves 0x10000 and is not.
        if (position == before || position % static_cast<std::int64_t>(writeReportStep) != 0) {
            continue;
        }
        record.SetText(formatW(L"%s // pos:%d", transaction.GetState()->ToString().c_str(),
                               record.position));
        if (gone()) {
            return Gone();
        }
        volume->Notify(record);
    }
}

// Sends one message and does not poll for completion, since the device may leave the bus as soon
// as it has accepted the command.
std::int32_t UpdateTransportProtocol::UtpDrop(const std::wstring& command) {
    m_endedByDevice = false;
    const std::shared_ptr<Volume> volume = GetVolume();
    if (volume == nullptr) {
        return Gone();
    }
    Device::NotifyStruct record(L"UtpDrop", 2, 0);
    record.SetText(formatW(L"UtpDrop(%s)", command.c_str()));
    volume->Notify(record);
    // Unlocked before the command goes out, while the device is still there to be unlocked.
    volume->Unlock(m_handle, false);
    const DWORD tag = NextTag();
    api::Exec exec(tag, 0, command);
    volume->PassThrough(m_handle, exec, nullptr, record);
    // Only a PASS marks the bus as left; Close then skips the unlocking but still closes the
    // handle.
    if (exec.GetResponseCode() == api::ScsiUtpMsg::PASS) {
        m_dropped = true;
    }
    m_endedByDevice = exec.GetResponseCode() == api::ScsiUtpMsg::EXIT;
    record.SetText(formatW(L"   DoneState - tag:%d // %s", tag, exec.GetResponseText().c_str()));
    record.error = static_cast<std::int32_t>(exec.GetResponseInfo());
    record.inProgress = false;
    volume->Notify(record);
    return static_cast<std::int32_t>(exec.GetResponseInfo());
}
