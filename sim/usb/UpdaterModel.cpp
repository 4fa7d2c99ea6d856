/*
 * Puts an updater on a simulated port as a storage device and links it with the world in both
 * directions. Each pass-through request goes down to the shared UpdaterDevice, whose status and
 * sense are copied back. A restart comes up through the handler set in the constructor, which
 * picks a successor's factory and has the host re-enumerate the port with what it makes. Without a
 * host, a restart is ignored and the port's faults wait for a later request.
 */
#include "sim/usb/UpdaterModel.h"

#include "sim/usb/FinishedDevice.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/RomModels.h"
#include "tool/devices/api/UsbIds.h"

namespace sim::usb {

UpdaterModel::Successors UpdaterModel::defaultSuccessors() {
    Successors successors;
    successors.finished = [] {
        return std::make_unique<FinishedDevice>(usbids::finished.vendorId,
                                                usbids::finished.productId);
    };
    successors.recovery = [] { return std::make_unique<RecoverySink>(); };
    successors.rom = [] { return std::make_unique<RomBulkModel>(); };
    return successors;
}

UpdaterModel::UpdaterModel(UpdaterConfig config, Successors successors)
    : m_device(std::make_shared<UpdaterDevice>(std::move(config))),
      m_successors(std::move(successors)) {
    m_device->setRestartHandler([this](UpdaterDevice::Restart restart) { onRestart(restart); });
}

UsbIdentity UpdaterModel::identity() const {
    UsbIdentity id;
    id.vendorId = usbids::updater.vendorId;
    id.productId = usbids::updater.productId;
    id.description = L"USB Mass Storage Device";
    return id;
}

UsbFunctions UpdaterModel::functions() const {
    UsbFunctions functions;
    functions.storage = StorageFunction{L"SIM", L"Updater", 1};
    return functions;
}

void UpdaterModel::takeOverPortFaults() {
    if (m_faultsTaken || host() == nullptr) {
        return;
    }
    m_faultsTaken = true;
    UsbFaults& faults = host()->faults();
    // The port gives the value without its name, but applyFault parses whole option texts, so the
    // two are joined again: "exit" and "erase:-22" become "exit=erase:-22".
    for (const char* name : {"busy-forever", "busy-changing", "exit"}) {
        if (auto value = faults.text(name)) {
            m_device->applyFault(std::string(name) + "=" + *value);
        }
    }
}

DWORD UpdaterModel::passThrough(ScsiRequest& request) {
    takeOverPortFaults();
    ScsiAnswer answer =
        m_device->execute(std::span<const std::uint8_t>(request.cdb.data(), request.cdbLength),
                          request.data);
    request.status = answer.status;
    request.sense = answer.sense;
    // Zero means that the request was delivered; how the SCSI command ended is told by status and
    // sense.
    return 0;
}

// Runs inside the request that restarts the chip: the world takes it off the bus once the
// request has returned.
void UpdaterModel::onRestart(UpdaterDevice::Restart restart) {
    if (host() == nullptr) {
        return;
    }
    const Factory* next = nullptr;
    switch (restart) {
        case UpdaterDevice::Restart::rom: next = &m_successors.rom; break;
        case UpdaterDevice::Restart::recovery: next = &m_successors.recovery; break;
        case UpdaterDevice::Restart::finished: next = &m_successors.finished; break;
    }
    if (restart == UpdaterDevice::Restart::finished) {
        // The host gets the image before the successor is made and announced; when nothing
        // verified, no image is handed over.
        if (const auto firmware = m_device->bootedFirmware()) host()->keepImage(ChipImages::Kind::firmware, *firmware);
    }
    host()->reEnumerate(next != nullptr && *next ? (*next)() : nullptr);
}

}  // namespace sim::usb
