/*
 * Carries commands to the device inside SCSI pass-through requests and builds resets and
 * whole-drive transfers on them. SendCommand opens the volume for one command and hands it to
 * PassThrough, which lays out the frame, sends it and copies data, status and sense back into the
 * command. WriteDrive and ReadDrive call PassThrough repeatedly on a handle the caller has opened.
 * All of them share m_buffer without a lock, so commands on one volume must run one after another.
 * The returned error tells only whether the request got through; the device's own verdict is in
 * the status and sense.
 */
#include "tool/devices/Volume.h"

// The volume's commands: the SCSI pass-through and what is built on it.

#include <algorithm>
#include <cstring>

#include "platform/desktop/DeviceIoControls.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/MessagePumpWait.h"
#include "tool/devices/api/QsChipReset.h"
#include "tool/devices/api/QsEraseLogicalDrive.h"
#include "tool/devices/api/QsGetLogicalDriveInfo.h"
#include "tool/devices/api/QsGetLogicalTable.h"
#include "tool/devices/api/QsReadLogicalDriveSector.h"
#include "tool/devices/api/QsResetToRecovery.h"
#include "tool/devices/api/QsWriteLogicalDriveSector.h"

using platform::kernel::formatW;

namespace {

constexpr BYTE statusPreset = 0x22;
// Commands open the volume for overlapped use, as the storage stack expects of SCSI requests;
// the requests themselves are synchronous here.
constexpr DWORD fileFlagOverlapped = 0x40000000;
constexpr BYTE senseKeyVendor = 9;
// The record's size in the 32-bit layout of SCSI_PASS_THROUGH: the CDB starts at byte 28 and takes
// 16, which makes 44.
constexpr std::size_t frameRecord = 44;

void put16(BYTE* p, std::uint16_t value) {
    p[0] = static_cast<BYTE>(value);
    p[1] = static_cast<BYTE>(value >> 8);
}

// Low half first, so the frame is little-endian at any alignment: 65536 is stored as 00 00 01 00.
void put32(BYTE* p, std::uint32_t value) {
    put16(p, static_cast<std::uint16_t>(value));
    put16(p + 2, static_cast<std::uint16_t>(value >> 16));
}

bool isOpen(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

void Volume::PresetStatusAndSense() {
    // A request the driver fails, or that returns no sense, reads as the vendor EXIT with
    // information 0xFFFFFFFF: the update transport protocol relies on it.
    m_buffer[2] = statusPreset;
    BYTE* sense = m_buffer.data() + senseOffset;
    // In fixed-format sense data the key is the low half of byte 2, so the flags in the high half
    // are kept. Bytes 3 to 6 hold the information, bytes 12 and 13 the additional code and its
    // qualifier.
    sense[2] = static_cast<BYTE>((sense[2] & 0xF0) | senseKeyVendor);
    std::memset(sense + 3, 0xFF, 4);
    sense[12] = 0x80;
    sense[13] = 0x01;
}

// Writes the data stage without a bounds check: the caller must have refused a transfer above
// maxTransfer first, as PassThrough does.
void Volume::BuildFrame(api::QsApi& command) {
    BYTE* frame = m_buffer.data();
    const UINT transfer = command.GetTransferSize();
    const bool fromDevice = command.GetDirection() == api::QsApi::directionFromDevice;
    put16(frame + 0, static_cast<std::uint16_t>(frameRecord));
    // Set before each request, so that what the driver does not overwrite reads as the preset and
    // not as the answer to an earlier command.
    PresetStatusAndSense();
    frame[6] = static_cast<BYTE>(command.GetCdbSize());
    frame[7] = api::QsApi::senseSize;
    frame[8] = fromDevice ? 1 : 0;
    put32(frame + 12, transfer);
    put32(frame + 16, command.GetTimeout());
    // Offsets count from the start of the frame: sense data lies at 52 and data at 70, which
    // leaves 18 bytes for the sense.
    put32(frame + 20, frameHeader);
    put32(frame + 24, senseOffset);
    std::memset(frame + 28, 0, 16);
    // The record has room for 16 CDB bytes; a shorter CDB is followed by the zeros set above.
    std::memcpy(frame + 28, command.GetCdb(), std::min<UINT>(command.GetCdbSize(), 16));
    BYTE* data = frame + frameHeader;
    if (fromDevice) {
        // A short reply must never carry bytes of an earlier command.
        std::memset(data, 0, transfer);
    } else if (transfer != 0) {
        const auto& bytes = command.GetCommandData();
        // Zeroed first because a command may hold fewer bytes than it transfers: 500 bytes in a
        // transfer of 512 go out with 12 zeros behind them.
        std::memset(data, 0, transfer);
        std::memcpy(data, bytes.data(), std::min<std::size_t>(bytes.size(), transfer));
    }
}

DWORD Volume::PassThrough(HANDLE handle, api::QsApi& command, BYTE* status,
                          NotifyStruct& record) {
    if (status != nullptr) {
        *status = 0;
    }
    if (m_buffer.empty()) {
        record.inProgress = false;
        Notify(record);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const UINT transfer = command.GetTransferSize();
    const bool fromDevice = command.GetDirection() == api::QsApi::directionFromDevice;
    DWORD error = ERROR_SUCCESS;
    if (transfer > maxTransfer) {
        // No data stage beyond the buffer: refused like a failed request, so the command reads
        // as one that never reached the device, not as the answer to the command before it.
        error = ERROR_INVALID_PARAMETER;
        PresetStatusAndSense();
    } else {
        BuildFrame(command);
        // The same length serves input and output. The largest transfer gives 65536 + 70 + 1 =
        // 65607, exactly the size of m_buffer.
        DWORD length = transfer + frameHeader + 1;
        DWORD returned = 0;
        if (!DeviceIoControl(handle, IOCTL_SCSI_PASS_THROUGH, m_buffer.data(), length,
                             m_buffer.data(), length, &returned, nullptr)) {
            error = GetLastError();
        }
    }
    if (error != ERROR_SUCCESS) {
        FailureCause::Note(error);
        record.inProgress = false;
        record.error = static_cast<std::int32_t>(error);
        record.text += L"Failed to send command.\n";
        Notify(record);
    }
    // Runs after a failed request too; the data area was zeroed by BuildFrame, so no bytes of an
    // earlier reply reach the command. A refused oversized transfer is left out, because its
    // length would read past the buffer.
    if (fromDevice && transfer <= maxTransfer) {
        command.ProcessResponse(m_buffer.data() + frameHeader, 0, transfer);
    }
    // Status and sense are copied on failure as well: this is how the preset reaches the caller.
    command.SetScsiStatus(m_buffer[2]);
    if (status != nullptr) {
        *status = m_buffer[2];
    }
    std::memcpy(command.GetSenseData(), m_buffer.data() + senseOffset, api::QsApi::senseSize);
    return error;
}

DWORD Volume::SendCommand(api::QsApi& command, BYTE* status) {
    NotifyStruct record(command.GetName(),
                        command.GetDirection() == api::QsApi::directionFromDevice ? 1 : 2, 0);
    Notify(record);
    platform::UniqueHandle<> handle(CreateFileW(path.Get().c_str(), GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, fileFlagOverlapped, nullptr));
    if (!handle) {
        FailureCause::NoteLastError();
        return GetLastError();
    }
    DWORD result = PassThrough(handle.get(), command, status, record);
    // Closed before the final notification, so a listener that opens the volume in reply does not
    // meet this handle.
    handle.reset();
    record.inProgress = false;
    Notify(record);
    return result;
}

DWORD Volume::ResetChip() {
    api::QsChipReset reset;
    return SendCommand(reset);
}

DWORD Volume::ResetToRecovery() {
    api::QsResetToRecovery reset;
    return SendCommand(reset);
}

DWORD Volume::OldResetToRecovery() {
    api::QsGetLogicalTable table(20);
    // Each step runs only if the request before it got through, so the chip is not reset when the
    // table cannot be read, holds no such entry or the erase request fails.
    if (DWORD error = SendCommand(table)) {
        return error;
    }
    auto updaterDrive = table.GetEntryByTag(0x50);
    if (!updaterDrive) {
        return ERROR_NOT_FOUND;
    }
    api::QsEraseLogicalDrive erase(updaterDrive->driveNumber);
    if (DWORD error = SendCommand(erase)) {
        return error;
    }
    return ResetChip();
}

// A request that stays refused costs about a second, ten tries with 100 ms after each, and returns
// the error of the last one.
DWORD Volume::Retried(HANDLE handle, DWORD code) {
    DWORD error = ERROR_SUCCESS;
    for (DWORD attempt = 0; attempt < retries; ++attempt) {
        DWORD returned = 0;
        if (DeviceIoControl(handle, code, nullptr, 0, nullptr, 0, &returned, nullptr)) {
            return ERROR_SUCCESS;
        }
        error = GetLastError();
        // Another program may hold the volume for a moment (an indexer, a virus scanner).
        Sleep(retrySleep);
    }
    return error;
}

HANDLE Volume::OpenForRawAccess(bool volume) {
    std::wstring name;
    if (volume) {
        name = path.Get();
    } else {
        std::int32_t number = diskNumber.Get();
        // Without a disk number there is no physical drive to name; number 2 would give
        // \\.\PhysicalDrive2.
        if (number == -1) {
            return INVALID_HANDLE_VALUE;
        }
        name = formatW(L"\\\\.\\PhysicalDrive%d", number);
    }
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (!isOpen(handle)) {
        return INVALID_HANDLE_VALUE;
    }
    // The caller only ever receives a locked handle; one that cannot be locked is closed here. The
    // caller gives it back through Unlock.
    if (Retried(handle, FSCTL_LOCK_VOLUME) != ERROR_SUCCESS) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

DWORD Volume::Unlock(HANDLE handle, bool close) {
    DWORD result = Retried(handle, FSCTL_UNLOCK_VOLUME);
    // Closes even when unlocking failed, so the handle must not be used afterwards; the result is
    // that of the unlock request.
    if (close) {
        CloseHandle(handle);
    }
    return result;
}

DWORD Volume::Dismount(HANDLE handle) { return Retried(handle, FSCTL_DISMOUNT_VOLUME); }

DWORD Volume::UpdateDiskProperties(HANDLE handle) {
    return Retried(handle, IOCTL_DISK_UPDATE_PROPERTIES);
}

// A return of 0 comes with `error` set, so callers can return it directly.
DWORD Volume::SectorSize(HANDLE handle, BYTE drive, NotifyStruct& record, DWORD& error) {
    api::QsGetLogicalDriveInfo info(drive, api::QsGetLogicalDriveInfo::infoSectorSizeInBytes, 0);
    error = PassThrough(handle, info, nullptr, record);
    if (error != ERROR_SUCCESS) {
        return 0;
    }
    DWORD size = info.GetSectorSize();
    // A sector size the chunks cannot hold would never move on.
    if (size == 0 || size > maxTransfer) {
        error = ERROR_INVALID_DATA;
        return 0;
    }
    return size;
}

DWORD Volume::WriteDrive(HANDLE handle, BYTE drive, const BYTE* data, std::size_t size,
                         const NotifyFunctor& progress) {
    NotifyStruct record(L"Volume::WriteDrive()", 2, static_cast<std::int32_t>(size));
    NotifyStruct notUsed(L"Not used", 0, 0);
    DWORD error = ERROR_SUCCESS;
    const DWORD sector = SectorSize(handle, drive, notUsed, error);
    if (sector == 0) {
        return error;
    }
    // The largest whole number of sectors that fits one transfer: 512 gives the full 65536, 528
    // gives 124 sectors or 65472 bytes. Each chunk thus starts on a sector boundary and offset /
    // sector is exact.
    const std::size_t chunk = (maxTransfer / sector) * sector;
    std::vector<BYTE> buffer(maxTransfer);
    for (std::size_t offset = 0; offset < size; offset += chunk) {
        const std::size_t length = std::min(chunk, size - offset);
        // The last sector is padded with 0xFF. With 70000 bytes and sectors of 512, the second
        // chunk starts at sector 128, has 4464 bytes and goes out as 9 sectors, 144 bytes of them
        // padding.
        std::fill(buffer.begin(), buffer.end(), 0xFF);
        std::copy_n(data + offset, length, buffer.begin());
        api::QsWriteLogicalDriveSector write(drive, sector, offset / sector,
                                             static_cast<UINT>((length + sector - 1) / sector),
                                             buffer.data(), false);
        // Failure text goes into `notUsed`, so the record given to `progress` carries only the
        // position.
        error = PassThrough(handle, write, nullptr, notUsed);
        if (error != ERROR_SUCCESS) {
            break;
        }
        // Counts data without the padding, so a complete write ends exactly at `size`.
        record.position += static_cast<std::int32_t>(length);
        progress(record);
    }
    return error;
}

DWORD Volume::ReadDrive(HANDLE handle, BYTE drive, std::vector<BYTE>& data, std::size_t size,
                        const NotifyFunctor& progress) {
    // After an error `data` holds the chunks read before it, so a caller must check the result and
    // not just the length.
    data.clear();
    NotifyStruct record(L"Volume::ReadDrive()", 1, static_cast<std::int32_t>(size));
    NotifyStruct notUsed(L"Not used", 0, 0);
    DWORD error = ERROR_SUCCESS;
    const DWORD sector = SectorSize(handle, drive, notUsed, error);
    if (sector == 0) {
        return error;
    }
    const std::size_t chunk = (maxTransfer / sector) * sector;
    for (std::size_t offset = 0; offset < size; offset += chunk) {
        const std::size_t length = std::min(chunk, size - offset);
        api::QsReadLogicalDriveSector read(drive, sector, offset / sector,
                                           static_cast<UINT>((length + sector - 1) / sector));
        error = PassThrough(handle, read, nullptr, notUsed);
        if (error != ERROR_SUCCESS) {
            break;
        }
        const auto& received = read.GetResponseData();
        // Checked before the copy, which would otherwise run past the end of a short reply.
        if (received.size() < length) {
            error = ERROR_CANNOT_COPY;
            break;
        }
        // Whole sectors are read but only the wanted bytes kept: of 9 sectors for a rest of 4464
        // bytes, the last 144 are dropped.
        data.insert(data.end(), received.begin(), received.begin() + length);
        record.position += static_cast<std::int32_t>(length);
        progress(record);
    }
    return error;
}

// The event bears the drive letter's name, so code elsewhere can end this wait by setting an event
// of that name.
DWORD Volume::WaitForEvent() {
    return devices::waitPumpingMessages(m_event.get(), devices::WaitMeaning::event);
}
