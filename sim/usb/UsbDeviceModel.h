#pragma once
// A behavioural model of one USB device: what it shows the host (its identity and the functions
// its drivers expose) and the requests it answers. The world (UsbWorld) plugs a model into a port,
// builds the device nodes and interfaces from its identity, routes the requests of opened device
// paths to it (one request at a time per device) and takes it off the bus when it asks to
// re-enumerate. A model never blocks on the world: it answers from its own state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/kernel/WinTypes.h"
#include "sim/usb/ChipImage.h"
#include "sim/usb/UsbFaults.h"
#include "sim/usb/UsbTimings.h"

namespace sim::usb {

enum class UsbSpeed : std::uint8_t { low = 0, full = 1, high = 2 };

struct UsbIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0x0100;
    // The USB node's device description.
    std::wstring description = L"USB Device";
    UsbSpeed speed = UsbSpeed::high;
    // bMaxPacketSize0 of the device descriptor (0 allowed: some ROMs report it).
    std::uint8_t maxPacketSize0 = 64;
};

// A HID child node (enumerator "HID") under the USB node.
struct HidFunction {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // Report lengths, the report id byte included.
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
};

// A disk (enumerator "USBSTOR") under the USB node and its volumes under the volume manager.
struct StorageFunction {
    std::wstring vendor = L"SIM";
    std::wstring product = L"Storage";
    int volumeCount = 1;
};

// What the device's drivers expose besides the USB node and its USB device interface.
struct UsbFunctions {
    // The bulk-pipe driver's interface on the USB node ("\PIPE00" out, "\PIPE01" in).
    bool bulkPipes = false;
    // The node belongs to the recovery driver's setup class; its hardware key names the driver's
    // path ("SymbolicName"), to which images are written.
    bool recovery = false;
    std::optional<HidFunction> hid;
    std::optional<StorageFunction> storage;
};

// A HID device (the chip's ROM or recovery loader): a full-speed USB node and its HID function,
// both with the same ids.
inline UsbIdentity hidIdentity(std::uint16_t vendorId, std::uint16_t productId, std::wstring description) {
    UsbIdentity id;
    id.vendorId = vendorId;
    id.productId = productId;
    id.description = std::move(description);
    id.speed = UsbSpeed::full;
    return id;
}
inline UsbFunctions hidFunctions(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t inputLength,
                                 std::uint16_t outputLength) {
    UsbFunctions functions;
    functions.hid = HidFunction{vendorId, productId, inputLength, outputLength};
    return functions;
}

// One SCSI request of a pass-through frame, checked by the world before the model sees it.
struct ScsiRequest {
    std::array<std::uint8_t, 16> cdb{};
    std::size_t cdbLength = 0;
    // True when data flows from the device (its stage is zeroed first).
    bool dataIn = false;
    std::span<std::uint8_t> data;
    std::uint32_t timeOutSeconds = 0;
    // Filled by the model: the SCSI status (0 good, 2 check condition) and, for a check
    // condition, the fixed-format sense bytes.
    std::uint8_t status = 0;
    std::array<std::uint8_t, 18> sense{};
};

// What a model may ask of the world that holds it.
class UsbDeviceHost {
public:
    virtual ~UsbDeviceHost() = default;
    // Leave the bus once the current request has returned; after the re-enumeration delay plug
    // `next` into the same port (null: the port stays empty). Later requests to this device fail
    // with 1167.
    virtual void reEnumerate(std::unique_ptr<class UsbDeviceModel> next) = 0;
    virtual const UsbTimings& timings() const = 0;
    // The faults planned for the device's port.
    virtual UsbFaults& faults() = 0;
    // Keeps, with the port, what the chip now holds of an image (what its verified firmware was,
    // what its flash was programmed with), for whoever asks the world what each chip ended with.
    virtual void keepImage(ChipImages::Kind, const ChipImage&) {}
};

class UsbDeviceModel {
public:
    virtual ~UsbDeviceModel() = default;

    virtual UsbIdentity identity() const = 0;
    virtual UsbFunctions functions() const { return {}; }

    // Requests. Each returns 0 or a system error code; the default answers a request the device
    // does not know with ERROR_INVALID_FUNCTION (1).
    virtual DWORD passThrough(ScsiRequest& request);
    virtual DWORD pipeWrite(std::span<const std::uint8_t> data);
    // `done` receives the bytes given.
    virtual DWORD pipeRead(std::span<std::uint8_t> buffer, std::size_t& done);
    // Requests on the bulk-pipe interface itself (0x220000, 0x220008).
    virtual DWORD pipeControl(DWORD code, std::span<std::uint8_t> out, std::size_t& done);
    // Whole reports, the id byte first. hidRead answers ERROR_IO_PENDING when no report waits: an
    // overlapped read then stays pending until cancelled, a synchronous one ends with 121.
    virtual DWORD hidWrite(std::span<const std::uint8_t> report);
    virtual DWORD hidRead(std::span<std::uint8_t> report, std::size_t& done);
    // Plain writes to the recovery driver.
    virtual DWORD recoveryWrite(std::span<const std::uint8_t> data);

    // Given while the model is plugged into a port; null otherwise.
    void setHost(UsbDeviceHost* host) { m_host = host; }

protected:
    UsbDeviceHost* host() const { return m_host; }

private:
    UsbDeviceHost* m_host = nullptr;
};

}  // namespace sim::usb
