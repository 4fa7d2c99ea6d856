#pragma once
// A chip running the updater firmware, as the world sees it: a USB mass-storage device (disk and
// volume) whose pass-through reaches the updater's behaviour (UpdaterDevice). A chip reset, a
// reset to recovery or a drop takes it off the bus; it returns as what its successors make: the
// ROM boot loader, a chip in recovery mode, or the finished device.
//
// Faults of its port that the updater itself shows (UpdaterFaults: "busy-forever=T",
// "busy-changing=N", "exit=TEXT:N") are taken over at its first request.

#include <functional>
#include <memory>

#include "sim/usb/UpdaterDevice.h"
#include "sim/usb/UsbDeviceModel.h"

namespace sim::usb {

class UpdaterModel final : public UsbDeviceModel {
public:
    using Factory = std::function<std::unique_ptr<UsbDeviceModel>()>;

    // What the chip becomes after each kind of restart; a null factory leaves the port empty.
    struct Successors {
        Factory rom;
        Factory recovery;
        Factory finished;
    };

    // By default: finished as the finished device, recovery as a recovery-mode chip, and the ROM
    // as a chip of type 8 on bulk pipes (a ROM that started the updater passes its own).
    static Successors defaultSuccessors();

    explicit UpdaterModel(UpdaterConfig config = {}, Successors successors = defaultSuccessors());

    UsbIdentity identity() const override;
    UsbFunctions functions() const override;
    DWORD passThrough(ScsiRequest& request) override;

    // The behaviour, for tests: scripts, faults, the log and what was stored.
    UpdaterDevice& device() { return *m_device; }
    // The same, for a test that reads it after the model has left the bus.
    std::shared_ptr<UpdaterDevice> sharedDevice() { return m_device; }

private:
    void onRestart(UpdaterDevice::Restart restart);
    void takeOverPortFaults();

    std::shared_ptr<UpdaterDevice> m_device;
    Successors m_successors;
    bool m_faultsTaken = false;
};

}  // namespace sim::usb
