// The files the world opens for device paths: controllers and hubs answer the hub driver's
// requests; a device's functions (bulk pipes, HID, recovery driver, disk and volumes) route their
// requests to the device's model, one at a time per device, and fail with 1167 once it left.

#include <cstring>
#include <string_view>

#include "platform/desktop/DeviceGuids.h"
#include "platform/desktop/DeviceIoControls.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/OverlappedIo.h"
#include "platform/kernel/TextCase.h"
#include "sim/usb/WorldState.h"

namespace sim::usb {

namespace {

using platform::kernel::OpenFile;

// Gives back FALSE with the error set, so that a request can be refused in a single return
// statement.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Stores the low byte first, one byte at a time, so neither the host's byte order nor an unaligned
// offset matters: 0x0F00 becomes 00 0F. The bounds are the caller's to check.
void put16(void* out, std::size_t offset, std::uint16_t value) {
    auto* b = static_cast<std::uint8_t*>(out) + offset;
    b[0] = static_cast<std::uint8_t>(value);
    b[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(void* out, std::size_t offset, std::uint32_t value) {
    put16(out, offset, static_cast<std::uint16_t>(value));
    put16(out, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// Reads the low byte first. The top byte is widened to unsigned before its shift, because 0x80 or
// more shifted by 24 does not fit a signed int. The caller must know that four bytes are there.
std::uint32_t get32(const void* in, std::size_t offset) {
    const auto* b = static_cast<const std::uint8_t*>(in) + offset;
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Writes a wide text with its terminator at `offset`; false when it does not fit.
bool putText(void* out, std::size_t outSize, std::size_t offset, const std::wstring& text) {
    // Counted in bytes with the terminator: where wchar_t has two bytes, a text of three
    // characters needs 8.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (offset + bytes > outSize) return false;
    std::memcpy(static_cast<std::uint8_t*>(out) + offset, text.c_str(), bytes);
    return true;
}

// The hub driver of one hub (or the root-hub-name request of a controller).
class HubFile final : public OpenFile {
public:
    HubFile(std::shared_ptr<WorldState> state, HubId hub, bool controller, std::wstring rootHubName)
        : m_state(std::move(state)), m_hub(hub), m_controller(controller), m_rootHubName(std::move(rootHubName)) {}

    BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        // A controller file knows a single request and answers it from the name copied at its
        // opening, so it needs neither the world's lock nor a lookup of the hub.
        if (m_controller) {
            if (code != IOCTL_USB_GET_ROOT_HUB_NAME) return fail(ERROR_INVALID_FUNCTION);
            if (!out || outSize < usbrecord::rootHubNameText + sizeof(wchar_t)) return fail(ERROR_INSUFFICIENT_BUFFER);
            std::memset(out, 0, outSize);
            const std::size_t actual = usbrecord::rootHubNameText + (m_rootHubName.size() + 1) * sizeof(wchar_t);
            // The full length is stored before the text is tried, so it stands in the buffer even
            // when the call then fails because the name does not fit. *returned is set on success
            // only.
            put32(out, 0, static_cast<std::uint32_t>(actual));
            if (!putText(out, outSize, usbrecord::rootHubNameText, m_rootHubName)) return fail(ERROR_INSUFFICIENT_BUFFER);
            *returned = static_cast<DWORD>(actual);
            return TRUE;
        }
        // Held until the request is answered, because the helpers below follow references and raw
        // pointers into the world's hubs, ports and devices.
        std::lock_guard lock(m_state->mutex);
        // The file keeps the hub's id instead of a pointer and looks it up for each request, so a
        // hub that is no longer in the table gives an error and not a dangling reference.
        auto it = m_state->hubs.find(m_hub);
        if (it == m_state->hubs.end()) return fail(ERROR_DEVICE_NOT_CONNECTED);
        const Hub& hub = *it->second;
        switch (code) {
        case IOCTL_USB_GET_NODE_INFORMATION:
            if (!out || outSize < usbrecord::nodeInformationSize) return fail(ERROR_INSUFFICIENT_BUFFER);
            std::memset(out, 0, usbrecord::nodeInformationSize);
            static_cast<std::uint8_t*>(out)[4] = 9;      // descriptor length
            static_cast<std::uint8_t*>(out)[5] = 0x29;   // hub descriptor
            static_cast<std::uint8_t*>(out)[usbrecord::nodePortCount] = static_cast<std::uint8_t>(hub.ports.size());
            *returned = usbrecord::nodeInformationSize;
            return TRUE;
        case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX:
            return connection(hub, in, inSize, out, outSize, returned);
        case IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME:
            return driverKey(hub, in, inSize, out, outSize, returned);
        default:
            return fail(ERROR_INVALID_FUNCTION);
        }
    }

private:
    // The request starts with the port number, which counts from 1 while the vector counts from 0.
    // On a hub with four ports, 4 gives ports[3], and both 0 and 5 give null, which the callers
    // turn into ERROR_INVALID_PARAMETER.
    static const Port* portOf(const Hub& hub, const void* in, DWORD inSize) {
        if (!in || inSize < 4) return nullptr;
        const std::uint32_t number = get32(in, 0);
        if (number < 1 || number > hub.ports.size()) return nullptr;
        return hub.ports[number - 1].get();
    }

    static BOOL connection(const Hub& hub, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
        // The port is found before the record is zeroed: a caller may pass one buffer for input
        // and output, and clearing it first would wipe the port number.
        const Port* port = portOf(hub, in, inSize);
        if (!port) return fail(ERROR_INVALID_PARAMETER);
        if (!out || outSize < usbrecord::connectionSize) return fail(ERROR_INSUFFICIENT_BUFFER);
        auto* b = static_cast<std::uint8_t*>(out);
        std::memset(b, 0, usbrecord::connectionSize);
        put32(b, usbrecord::connectionPort, static_cast<std::uint32_t>(port->number));
        std::uint16_t vendor = 0, product = 0, release = 0;
        // These starting values serve a child hub, which has no identity to take them from; a
        // plugged device replaces both.
        std::uint8_t packet = 64, speed = 2;
        bool connected = false;
        if (port->childHub) {
            connected = true;
            vendor = 0xF0C0;
            product = 0x0F00;
            b[usbrecord::connectionIsHub] = 1;
        } else if (port->device) {
            connected = true;
            const auto& id = port->device->identity;
            vendor = id.vendorId;
            product = id.productId;
            release = id.bcdDevice;
            packet = id.maxPacketSize0;
            speed = static_cast<std::uint8_t>(id.speed);
        }
        // An empty port is a successful answer too: apart from the port number its record stays
        // zero, so a caller tells it by connection status 0, against 1 here.
        if (connected) {
            const std::size_t d = usbrecord::connectionDescriptor;
            // From here the fields follow the USB device descriptor: its length 18, its type 1,
            // then USB version 2.0 in binary-coded decimal.
            b[d] = 18;
            b[d + 1] = 1;
            put16(b, d + 2, 0x0200);
            b[d + 7] = packet;
            put16(b, usbrecord::connectionVendorId, vendor);
            put16(b, usbrecord::connectionProductId, product);
            put16(b, d + 12, release);
            b[d + 17] = 1;
            b[usbrecord::connectionConfiguration] = 1;
            b[usbrecord::connectionSpeed] = speed;
            // Addresses are made up from hub and port: port 3 of hub 2 gets 2 * 16 + 3 = 35. They
            // stay distinct between hubs as long as port numbers run from 1 to 16.
            put16(b, usbrecord::connectionAddress, static_cast<std::uint16_t>(hub.id * 16 + port->number));
            put32(b, usbrecord::connectionOpenPipes, 2);
            put32(b, usbrecord::connectionStatus, 1);
        }
        *returned = usbrecord::connectionSize;
        return TRUE;
    }

    static BOOL driverKey(const Hub& hub, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
        const Port* port = portOf(hub, in, inSize);
        if (!port) return fail(ERROR_INVALID_PARAMETER);
        std::wstring key;
        if (port->childHub) key = port->childHub->driverKey;
        if (port->device) key = port->device->driverKey;
        // No key was found, which is how an empty port ends up here; unlike the connection
        // request, this one fails for it.
        if (key.empty()) return fail(ERROR_INVALID_PARAMETER);
        if (!out || outSize < usbrecord::driverKeyText) return fail(ERROR_INSUFFICIENT_BUFFER);
        std::memset(out, 0, outSize);
        put32(out, 0, static_cast<std::uint32_t>(port->number));
        const std::size_t actual = usbrecord::driverKeyText + (key.size() + 1) * sizeof(wchar_t);
        // As with the root hub's name, the needed length is in the buffer before the text is
        // tried, and stays there if the text does not fit.
        put32(out, 4, static_cast<std::uint32_t>(actual));
        if (!putText(out, outSize, usbrecord::driverKeyText, key)) return fail(ERROR_INSUFFICIENT_BUFFER);
        *returned = static_cast<DWORD>(actual);
        return TRUE;
    }

    // Shared ownership keeps the world's state alive for as long as the file is open.
    std::shared_ptr<WorldState> m_state;
    HubId m_hub;
    bool m_controller;
    std::wstring m_rootHubName;
};

// A file on one function of a plugged device.
class DeviceFile final : public OpenFile, public platform::kernel::AsyncFile {
public:
    DeviceFile(std::shared_ptr<PluggedDevice> device, Function function, int volume)
        : m_device(std::move(device)), m_function(function), m_volume(volume) {}

    BOOL read(void* buffer, DWORD size, DWORD* done) override {
        bool waiting = false;
        if (!readNow(buffer, size, done, waiting)) return FALSE;
        // A synchronous reader is bounded: a report that does not come ends its wait.
        return waiting ? fail(ERROR_SEM_TIMEOUT) : TRUE;
    }

    // Overlapped transfers: a HID or pipe read for which nothing waits stays pending until CancelIo
    // or until the device leaves the bus; everything else completes at once.
    BOOL startRead(void* buffer, DWORD size, IoDone done) override {
        DWORD got = 0;
        bool waiting = false;
        // A failure is reported through the callback with its error code, while the call itself
        // returns TRUE: the transfer was started and has already ended.
        if (!readNow(buffer, size, &got, waiting)) {
            done(GetLastError(), 0);
            return TRUE;
        }
        if (waiting) {
            // The callback is kept under this file's address, which is how cancelIo later finds
            // the reads of this file and leaves those of other files on the same device alone.
            m_device->pendingReads.hold(this, std::move(done));
            return TRUE;
        }
        done(ERROR_SUCCESS, got);
        return TRUE;
    }

    // The write is carried out on the calling thread, so the callback has run before this returns.
    // After a failure it gets the error and a count of 0.
    BOOL startWrite(const void* buffer, DWORD size, IoDone done) override {
        DWORD written = 0;
        const BOOL ok = write(buffer, size, &written);
        done(ok ? ERROR_SUCCESS : GetLastError(), written);
        return TRUE;
    }

    void cancelIo() override { m_device->pendingReads.cancel(this); }

    // Reads still held are filed under this object's address, so they must be withdrawn before
    // that address stops being valid.
    ~DeviceFile() override { cancelIo(); }

    BOOL write(const void* buffer, DWORD size, DWORD* done) override {
        std::span<const std::uint8_t> in(static_cast<const std::uint8_t*>(buffer), size);
        // Stays in force for a function that takes no writes, such as the pipe for reading or the
        // disk, since the switch then calls no model method.
        DWORD error = ERROR_INVALID_FUNCTION;
        BOOL ok = request(true, [&](UsbDeviceModel& model) {
            switch (m_function) {
            case Function::pipeOut: error = model.pipeWrite(in); break;
            case Function::hid: error = model.hidWrite(in); break;
            case Function::recovery: error = model.recoveryWrite(in); break;
            default: break;
            }
            return error;
        });
        // A write is all or nothing to the caller: the model returns only an error code, so
        // success reports the full size and a failure leaves *done alone.
        if (ok) *done = size;
        return ok;
    }

    BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        switch (code) {
        case IOCTL_STORAGE_GET_DEVICE_NUMBER:
            if (m_function != Function::disk && m_function != Function::volume) return fail(ERROR_INVALID_FUNCTION);
            // Even answers that need nothing from the model go through request(), so that a device
            // that has left fails with ERROR_DEVICE_NOT_CONNECTED. The false keeps them out of the
            // port's transfer count.
            return request(false, [&](UsbDeviceModel&) -> DWORD {
                if (!out || outSize < usbrecord::deviceNumberSize) return ERROR_INSUFFICIENT_BUFFER;
                put32(out, 0, 7);  // a disk
                put32(out, 4, static_cast<std::uint32_t>(m_device->diskNumber));
                // The partition number: 1 for a volume, 0 for the whole disk. Both files report
                // the same disk number, which lets a caller match a volume to its disk.
                put32(out, 8, m_function == Function::volume ? 1 : 0);
                *returned = usbrecord::deviceNumberSize;
                return 0;
            });
        case IOCTL_SCSI_PASS_THROUGH:
            if (m_function != Function::disk && m_function != Function::volume) return fail(ERROR_INVALID_FUNCTION);
            return passThrough(in, inSize, out, outSize, returned);
        case FSCTL_LOCK_VOLUME:
            if (m_function != Function::volume && m_function != Function::disk) return fail(ERROR_INVALID_FUNCTION);
            return request(false, [&](UsbDeviceModel&) -> DWORD {
                // Asked inside the request body, so an attempt on a device that has left does not
                // use up a refusal.
                return m_device->portFaults->consume("lock-refusals") ? ERROR_ACCESS_DENIED : 0;
            });
        case FSCTL_UNLOCK_VOLUME:
        case FSCTL_DISMOUNT_VOLUME:
        case IOCTL_DISK_UPDATE_PROPERTIES:
            if (m_function != Function::volume && m_function != Function::disk) return fail(ERROR_INVALID_FUNCTION);
            // Accepted without any effect, as long as the device is still there.
            return request(false, [](UsbDeviceModel&) -> DWORD { return 0; });
        case IOCTL_BULK_GET_DEVICE_DESCRIPTOR:
        case IOCTL_BULK_RESET:
            if (m_function != Function::bulk) return fail(ERROR_INVALID_FUNCTION);
            return request(false, [&](UsbDeviceModel& model) {
                std::size_t done = 0;
                // A null buffer becomes an empty span whatever size was passed. The count goes
                // through a local because the model works in size_t and the caller expects a
                // DWORD.
                DWORD error = model.pipeControl(code, std::span<std::uint8_t>(static_cast<std::uint8_t*>(out), out ? outSize : 0), done);
                *returned = static_cast<DWORD>(done);
                return error;
            });
        case IOCTL_HID_GET_CAPS:
            if (m_function != Function::hid) return fail(ERROR_INVALID_FUNCTION);
            return request(false, [&](UsbDeviceModel&) -> DWORD {
                if (!out || outSize < hidCapsSize) return ERROR_INSUFFICIENT_BUFFER;
                // The optional is read without a test; this relies on a HID file being opened only
                // on a device that has a HID function.
                const auto& hid = *m_device->functions.hid;
                put16(out, 0, hid.inputReportLength);
                put16(out, 2, hid.outputReportLength);
                put16(out, 4, hid.vendorId);
                put16(out, 6, hid.productId);
                *returned = hidCapsSize;
                return 0;
            });
        default:
            (void)in;
            (void)inSize;
            return fail(ERROR_INVALID_FUNCTION);
        }
    }

private:
    // One read of the pipe or HID function; `waiting` when the model has nothing ready (its read
    // answered ERROR_IO_PENDING), which is not a failure.
    bool readNow(void* buffer, DWORD size, DWORD* done, bool& waiting) {
        if (m_function != Function::pipeIn && m_function != Function::hid) return fail(ERROR_INVALID_FUNCTION);
        *done = 0;
        // Each attempt counts as a transfer of the port, also one that finds nothing ready.
        return request(true, [&](UsbDeviceModel& model) -> DWORD {
            std::size_t got = 0;
            std::span<std::uint8_t> out(static_cast<std::uint8_t*>(buffer), size);
            DWORD error = m_function == Function::hid ? model.hidRead(out, got) : model.pipeRead(out, got);
            if (error == ERROR_IO_PENDING) {
                // Returning success here keeps request() from failing the call. The flag is only
                // ever set, never cleared, so callers must start it at false.
                waiting = true;
                return ERROR_SUCCESS;
            }
            *done = static_cast<DWORD>(got);
            return error;
        });
    }

    // Runs one request of the device under its request lock. A data transfer counts toward the
    // port's "unplug-at-transfer" fault, which takes the device off the bus instead, and its
    // "replug-at-transfer" fault, which lets the transfer through and then pulls the cable and
    // pushes it back in. The faults belong to the port, so the count goes on over the device's
    // re-enumerations: ROM, updater and whatever comes after are one update. A transfer the
    // device held returns once the port is released, out of the lock, or fails once the device
    // is pulled out.
    template <class Body>
    BOOL request(bool transfer, Body body) {
        bool unplugNow = false;
        bool replugNow = false;
        std::uint64_t number = 0;
        DWORD error = 0;
        {
            std::lock_guard lock(m_device->requestMutex);
            // Tested under the lock and before anything is counted: a request to a device that has
            // left moves no fault closer and gets no transfer number.
            if (m_device->gone || m_device->leaving) return fail(ERROR_DEVICE_NOT_CONNECTED);
            if (transfer) {
                // Counted up before use, so the first transfer of the port is number 1.
                number = ++*m_device->portTransfers;
                unplugNow = m_device->portFaults->countDown("unplug-at-transfer");
                // When the unplug strikes, the && stops before the second countdown, so the replug
                // fault does not advance on that transfer.
                replugNow = !unplugNow && m_device->portFaults->countDown("replug-at-transfer");
            }
            // An unplug strikes before the model sees the request; with a replug the model still
            // serves it, and its result is what the caller gets.
            if (!unplugNow) error = body(*m_device->model);
        }
        // Must wait until the block above has released requestMutex, because takeOffTheBus locks
        // it again.
        if (unplugNow || replugNow) takeOffTheBus(replugNow);
        // This may block for as long as the port is held. Being outside the lock, it does not stop
        // the device's other requests meanwhile.
        const bool pulledWhileHeld = transfer && !m_device->portFaults->awaitReleaseIfHeld();
        // Called for every counted transfer with its number, including one that is about to be
        // reported as failed.
        if (transfer) m_device->portHook->call(number);
        if (unplugNow || pulledWhileHeld)
            return fail(ERROR_DEVICE_NOT_CONNECTED);
        return error == 0 ? TRUE : fail(error);
    }

    // The device is gone for every request from now on; it leaves the bus (and, replugged, its
    // port's device comes back) on the world's thread.
    void takeOffTheBus(bool replug) {
        // The device refers to its world weakly; once the world is gone there is no bus to leave.
        auto state = m_device->world.lock();
        if (!state) return;
        // The task owns the device, since the file may be closed before it runs, but holds the
        // world only weakly: the scheduler is part of the world, and a strong reference in its
        // queue would keep the world alive.
        auto device = m_device;
        std::weak_ptr<WorldState> weak = state;
        state->scheduler.after(0, [weak, device, replug] {
            auto s = weak.lock();
            if (!s) return;
            if (replug) {
                s->replug(device);
            } else {
                s->leave(device);
            }
        });
        // Set under the lock that request() tests it under, so requests are refused from here on
        // even if the scheduled task has not run yet.
        std::lock_guard lock(m_device->requestMutex);
        m_device->leaving = true;
    }

    // Checks the frame the caller built, hands its request to the model and writes the status
    // (and the sense for a check condition) back into it.
    BOOL passThrough(const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
        using namespace usbrecord;
        // The record, sense and data share one buffer, with offsets counted from its start, so
        // input and output must be the same buffer with the same size.
        if (!in || !out || in != out || inSize != outSize || inSize < passThroughRecordSize) {
            return fail(ERROR_INVALID_PARAMETER);
        }
        auto* frame = static_cast<std::uint8_t*>(out);
        const std::uint16_t length = static_cast<std::uint16_t>(frame[0] | (frame[1] << 8));
        const std::size_t cdbLength = frame[passThroughCdbLength];
        const std::size_t senseLength = frame[passThroughSenseLength];
        const std::uint32_t transfer = get32(frame, passThroughTransferLength);
        const std::uint32_t dataOffset = get32(frame, passThroughDataOffset);
        const std::uint32_t senseOffset = get32(frame, passThroughSenseOffset);
        // Sense and data must each lie behind the record and inside the buffer. The sums are made
        // in 64 bits because they could wrap in 32: offset 0xFFFFFFF0 plus 0x20 bytes would come
        // out as 0x10 and pass. The data offset counts only when there is data.
        if (length != passThroughRecordSize || cdbLength == 0 || cdbLength > passThroughMaxCdb ||
            transfer > maxTransfer || senseOffset < passThroughRecordSize ||
            static_cast<std::uint64_t>(senseOffset) + senseLength > inSize ||
            (transfer > 0 && (dataOffset < passThroughRecordSize ||
                              static_cast<std::uint64_t>(dataOffset) + transfer > inSize))) {
            return fail(ERROR_INVALID_PARAMETER);
        }
        // This fault strikes before request(), so the command neither reaches the model nor counts
        // as a transfer.
        if (m_device->portFaults->consume("fail-pass-through")) return fail(ERROR_GEN_FAILURE);
        ScsiRequest scsi;
        std::memcpy(scsi.cdb.data(), frame + passThroughCdb, cdbLength);
        scsi.cdbLength = cdbLength;
        scsi.dataIn = frame[passThroughDataIn] == 1;
        scsi.timeOutSeconds = get32(frame, passThroughTimeOut);
        if (transfer > 0) {
            // The span lies in the caller's own buffer: the model reads and writes the data in
            // place, and nothing has to be copied back afterwards.
            scsi.data = std::span<std::uint8_t>(frame + dataOffset, transfer);
            // A short reply never carries bytes of an earlier command.
            if (scsi.dataIn) std::memset(scsi.data.data(), 0, transfer);
        }
        // Commands without a data stage do not count as transfers, so they cannot set off an
        // unplug or replug.
        BOOL ok = request(transfer > 0, [&](UsbDeviceModel& model) { return model.passThrough(scsi); });
        // On a failed request the status and sense in the frame stay as the caller left them.
        if (!ok) return FALSE;
        // A command that the device refuses is still a successful call; the caller has to look at
        // this status.
        frame[passThroughStatus] = scsi.status;
        if (scsi.status == 2) {
            // Copies no more than the caller made room for and no more than the model has; the
            // room itself was checked against the buffer above.
            std::memcpy(frame + senseOffset, scsi.sense.data(), std::min<std::size_t>(senseLength, senseSize));
        }
        *returned = outSize;
        return TRUE;
    }

    // Four 16-bit fields: the input and output report lengths, the vendor and the product.
    static constexpr DWORD hidCapsSize = 8;

    // Keeps the device object alive after it has left the bus, so that an open file can still ask
    // it and be refused.
    std::shared_ptr<PluggedDevice> m_device;
    Function m_function;
    [[maybe_unused]] int m_volume;  // which volume of the device; no request needs it yet
};

// The system volume "C:" and its disk: storage that is not USB.
class SystemStorageFile final : public OpenFile {
public:
    explicit SystemStorageFile(bool volume) : m_volume(volume) {}
    BOOL ioControl(DWORD code, const void*, DWORD, void* out, DWORD outSize, DWORD* returned) override {
        if (code == IOCTL_STORAGE_GET_DEVICE_NUMBER) {
            if (!out || outSize < usbrecord::deviceNumberSize) return fail(ERROR_INSUFFICIENT_BUFFER);
            put32(out, 0, 7);
            // Volume and disk both name disk 0, so a caller that matches volumes to disks by
            // number pairs these two.
            put32(out, 4, 0);
            put32(out, 8, m_volume ? 1 : 0);
            *returned = usbrecord::deviceNumberSize;
            return TRUE;
        }
        // The system volume is in use: it is never locked, and takes no SCSI commands.
        return fail(code == FSCTL_LOCK_VOLUME ? ERROR_ACCESS_DENIED : ERROR_INVALID_FUNCTION);
    }

private:
    bool m_volume;
};

bool endsWith(const std::wstring& text, const std::wstring& tail) {
    // The length is tested first; without that, a text shorter than the tail would make the
    // subtraction wrap.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::shared_ptr<platform::kernel::OpenFile> openWorldPath(const std::shared_ptr<WorldState>& state,
                                                          const std::wstring& path) {
    if (path.size() < 5) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // The prefix is cut off without being looked at, so both forms lead to the same file. Lower
    // case makes the comparisons ignore case: \\.\C: becomes c:.
    const std::wstring key = lowerText(path.substr(4));
    // Built on the first call and reused from then on, since the text does not change.
    static const std::wstring systemVolume =
        lowerText(L"storage#volume#simsys0#" + platform::desktop::guidText(GUID_DEVINTERFACE_VOLUME));
    static const std::wstring systemDisk =
        lowerText(L"disk&ven_sim&prod_system#simsys0#" + platform::desktop::guidText(GUID_DEVINTERFACE_DISK));
    if (key == L"c:" || key == L"physicaldrive0" || endsWith(key, systemVolume) || endsWith(key, systemDisk)) {
        // True for the volume, which is named by its letter or by a storage#volume path; the other
        // accepted names mean the disk.
        return std::make_shared<SystemStorageFile>(key == L"c:" || key.find(L"storage#volume") == 0);
    }

    if (auto target = state->paths.find(key)) {
        // The open is counted first because the next line moves the device pointer out of target.
        ++*target->device->portOpens;
        return std::make_shared<DeviceFile>(std::move(target->device), target->function, target->volume);
    }

    // Controllers and hubs, which only the hub driver's requests open.
    const std::wstring_view name = std::wstring_view(path).substr(4);
    // Stored paths lose their four-character prefix as well, so a hub is found whichever prefix
    // the caller used.
    auto same = [&](const std::wstring& hubPath) {
        return hubPath.size() > 4 && platform::kernel::equalIgnoringCase(std::wstring_view(hubPath).substr(4), name);
    };
    std::lock_guard lock(state->mutex);
    for (auto& controller : state->controllers) {
        if (same(controller->path)) {
            // The name is copied while the lock is held, which is what lets the controller file
            // answer later without it.
            return std::make_shared<HubFile>(state, controller->rootHub->id, true, controller->rootHub->path.substr(4));
        }
    }
    for (auto& [id, hub] : state->hubs) {
        if (same(hub->path)) return std::make_shared<HubFile>(state, id, false, std::wstring());
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

}  // namespace sim::usb
