#include "sim/usb/RomModels.h"

#include <algorithm>

#include "platform/desktop/DeviceIoControls.h"
#include "platform/desktop/SetupApi.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/UpdaterModel.h"
#include "tool/devices/api/UsbIds.h"

namespace sim::usb {

namespace {

// What a chip returns as when it starts an image: an updater whose chip reset brings back the
// ROM `rom` makes, or the finished device.
// An updater's configuration is read only when it is asked for: a finished device needs none.
std::unique_ptr<UsbDeviceModel> startedImage(bool updater, UpdaterModel::Factory rom,
                                             const std::function<UpdaterConfig()>& config) {
    if (!updater) {
        return std::make_unique<FinishedDevice>(usbids::finished.vendorId, usbids::finished.productId);
    }
    UpdaterModel::Successors successors = UpdaterModel::defaultSuccessors();
    successors.rom = std::move(rom);
    return std::make_unique<UpdaterModel>(config(), std::move(successors));
}

// A fault's value as a word; 0 (the real answer) when the port has none.
DWORD faultWord(UsbFaults& faults, const char* name) {
    return static_cast<DWORD>(faults.number(name).value_or(0));
}

// Takes the chip off the bus for the image it started, if any; true when it left.
bool leaveFor(UsbDeviceHost* host, std::unique_ptr<UsbDeviceModel>& started) {
    if (!started || host == nullptr) return false;
    host->reEnumerate(std::move(started));
    return true;
}

}  // namespace

// ----- on bulk pipes -----

RomBulkModel::RomBulkModel(RomBootDevice::Config config, UpdaterConfig updater)
    : RomBulkModel(std::move(config), std::make_shared<const UpdaterConfig>(std::move(updater))) {}

RomBulkModel::RomBulkModel(RomBootDevice::Config config, std::shared_ptr<const UpdaterConfig> updater)
    : m_config(std::move(config)), m_updater(std::move(updater)) {
    const usbids::UsbId own = usbids::romBulk(m_config.chipType);
    if (m_config.vendorId == 0) m_config.vendorId = own.vendorId;
    if (m_config.productId == 0) m_config.productId = own.productId;
    m_device = std::make_shared<RomBootDevice>(m_config);
    m_device->setRestartHook([this](RomBootDevice::Restart restart) { onRestart(restart); });
}

UsbIdentity RomBulkModel::identity() const {
    UsbIdentity id;
    id.vendorId = m_config.vendorId;
    id.productId = m_config.productId;
    id.description = L"ROM Boot Loader";
    id.maxPacketSize0 = m_config.packetSize;
    return id;
}

UsbFunctions RomBulkModel::functions() const {
    UsbFunctions functions;
    functions.bulkPipes = true;
    return functions;
}

void RomBulkModel::takeOverPortFaults() {
    if (m_faultsTaken || host() == nullptr) return;
    m_faultsTaken = true;
    UsbFaults& faults = host()->faults();
    RomFaults rom;
    rom.securityWord = faultWord(faults, "security-word");
    rom.writeStatusWord = faultWord(faults, "status-word");
    rom.completionWord = faultWord(faults, "completion-word");
    rom.silentFromCommand = static_cast<int>(faults.number("silent-from").value_or(0));
    rom.kernelStatusAck = static_cast<WORD>(faults.number("kernel-status-ack").value_or(0));
    m_readLimit = static_cast<std::size_t>(std::max(0LL, faults.number("short-reads").value_or(0)));
    if (rom.securityWord || rom.writeStatusWord || rom.completionWord || rom.silentFromCommand ||
        rom.kernelStatusAck) {
        m_device->setFaults(rom);
    }
}

bool RomBulkModel::leaveForStartedImage() { return leaveFor(host(), m_started); }

DWORD RomBulkModel::pipeWrite(std::span<const std::uint8_t> data) {
    takeOverPortFaults();
    if (leaveForStartedImage()) return ERROR_DEVICE_NOT_CONNECTED;
    m_device->writeOut(data);
    // What the kernel programmed stays with the chip, whatever it does next.
    if (const std::uint64_t runs = m_device->programRuns(); runs != m_programRunsKept && host() != nullptr) {
        m_programRunsKept = runs;
        if (const auto image = m_device->programmedImage()) host()->keepImage(ChipImages::Kind::flash, *image);
        // The write that ended the run stays under way until the operator lets it go.
        if (host()->faults().countDown("hold-program")) host()->faults().hold();
    }
    return 0;
}

DWORD RomBulkModel::pipeRead(std::span<std::uint8_t> buffer, std::size_t& done) {
    takeOverPortFaults();
    done = 0;
    auto bytes = m_device->readIn(m_readLimit != 0 ? std::min(m_readLimit, buffer.size()) : buffer.size());
    if (!bytes) {
        if (leaveForStartedImage()) return ERROR_SEM_TIMEOUT;
        // The driver keeps the read until the chip answers: a silent chip is waited for.
        return ERROR_IO_PENDING;
    }
    std::copy(bytes->begin(), bytes->end(), buffer.begin());
    done = bytes->size();
    // The completion word read in full: the image runs.
    m_readSinceStart += done;
    if (m_readSinceStart >= 4) leaveForStartedImage();
    return 0;
}

DWORD RomBulkModel::pipeControl(DWORD code, std::span<std::uint8_t> out, std::size_t& done) {
    takeOverPortFaults();
    done = 0;
    if (leaveForStartedImage()) return ERROR_DEVICE_NOT_CONNECTED;
    if (code == IOCTL_BULK_GET_DEVICE_DESCRIPTOR) {
        const auto descriptor = m_device->descriptor();
        if (out.size() < descriptor.size()) return ERROR_INSUFFICIENT_BUFFER;
        std::copy(descriptor.begin(), descriptor.end(), out.begin());
        done = descriptor.size();
        return 0;
    }
    if (code == IOCTL_BULK_RESET) {
        m_device->reset();
        return 0;
    }
    return ERROR_INVALID_FUNCTION;
}

// Runs inside the request that started the image or reset the chip. A reset leaves once the
// request has returned; a started image once its answers are read.
void RomBulkModel::onRestart(RomBootDevice::Restart restart) {
    if (host() == nullptr) return;
    m_readSinceStart = 0;
    // The chip back in its ROM shares the updater configuration it holds (an updater it starts
    // gets its own copy to change).
    auto rom = [config = m_config, updater = m_updater] {
        return std::make_unique<RomBulkModel>(config, updater);
    };
    switch (restart) {
        case RomBootDevice::Restart::updater:
            m_started = startedImage(true, rom, [this] { return *m_updater; });
            break;
        case RomBootDevice::Restart::firmware:
            m_started = startedImage(false, rom, {});
            break;
        case RomBootDevice::Restart::rom:
            host()->reEnumerate(rom());
            break;
    }
}

// ----- as a HID device -----

RomHidModel::RomHidModel() : RomHidModel(Config{}) {}

RomHidModel::RomHidModel(Config config) : m_config(std::move(config)) {
    const int index = std::clamp(m_config.chipType, 1, 4) - 1;
    if (m_config.vendorId == 0) m_config.vendorId = usbids::romHid[index].vendorId;
    if (m_config.productId == 0) m_config.productId = usbids::romHid[index].productId;
    m_device = std::make_shared<RomHidDevice>(m_config.device);
    m_device->setStartHook([this](testimages::ImageKind kind) { onStart(kind); });
}

UsbIdentity RomHidModel::identity() const {
    return hidIdentity(m_config.vendorId, m_config.productId, L"USB Input Device");
}

UsbFunctions RomHidModel::functions() const {
    return hidFunctions(m_config.vendorId, m_config.productId,
                        static_cast<std::uint16_t>(m_config.device.inputLength),
                        static_cast<std::uint16_t>(m_config.device.outputLength));
}

void RomHidModel::takeOverPortFaults() {
    if (m_faultsTaken || host() == nullptr) return;
    m_faultsTaken = true;
    UsbFaults& faults = host()->faults();
    RomHidFaults hid;
    hid.securityWord = faultWord(faults, "security-word");
    hid.silentFromCommand = static_cast<int>(faults.number("silent-from").value_or(0));
    if (hid.securityWord || hid.silentFromCommand) m_device->setFaults(hid);
}

bool RomHidModel::leaveForStartedImage() { return leaveFor(host(), m_started); }

DWORD RomHidModel::hidWrite(std::span<const std::uint8_t> report) {
    takeOverPortFaults();
    if (leaveForStartedImage()) return ERROR_DEVICE_NOT_CONNECTED;
    if (report.size() != m_config.device.outputLength) return ERROR_INVALID_PARAMETER;
    m_device->writeReport(report);
    return 0;
}

DWORD RomHidModel::hidRead(std::span<std::uint8_t> report, std::size_t& done) {
    takeOverPortFaults();
    done = 0;
    if (report.size() < m_config.device.inputLength) return ERROR_INVALID_USER_BUFFER;
    auto next = m_device->readReport();
    if (!next) {
        // No report waits: an overlapped read stays pending until cancelled.
        leaveForStartedImage();
        return ERROR_IO_PENDING;
    }
    std::copy(next->begin(), next->end(), report.begin());
    done = next->size();
    leaveForStartedImage();
    return 0;
}

void RomHidModel::onStart(testimages::ImageKind kind) {
    if (host() == nullptr) return;
    auto rom = [config = m_config] { return std::make_unique<RomHidModel>(config); };
    switch (kind) {
    case testimages::ImageKind::updater: m_started = startedImage(true, rom, [] { return UpdaterConfig{}; }); break;
    case testimages::ImageKind::firmware: m_started = startedImage(false, rom, {}); break;
    // A plugin hands control back to the ROM; other images are not for this loader.
    default: break;
    }
}

}  // namespace sim::usb
