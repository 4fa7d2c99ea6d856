#pragma once
// A chip's ROM boot loader as a device of the world, in its two shapes: on the bulk-pipe driver
// (RomBulkModel, "\PIPE00" out and "\PIPE01" in, the driver's control requests) and as a HID
// device (RomHidModel, whole reports). Each wraps the loader's behaviour (RomBootDevice,
// RomHidDevice) and turns what a started image asks for into a re-enumeration on the same port:
// an updater image returns as an updater (whose chip reset brings this ROM back), a firmware
// image as the finished device, a driver reset as a fresh ROM.
//
// Faults of the port that the ROM itself shows are taken over at its first request:
//   security-word=W      answer W where the security-mode word belongs
//   status-word=W        answer W as the memory-write status   (bulk pipes)
//   completion-word=W    answer W as the completion status     (bulk pipes; nothing starts)
//   kernel-status-ack=N  a started RAM kernel keeps answering its status with ack N (bulk pipes)
//   silent-from=N        answer nothing from the N-th command on
//   short-reads=N        give at most N bytes per read of the in pipe, as a chip that answers in
//                        small packets (bulk pipes)
// A started image takes the chip off the bus once the host has read the first answer word of the
// command that started it (the completion word, the jump's security word), or moves on to another
// request, which then finds the chip gone.
// A pipe read that finds nothing waiting fails at once with ERROR_SEM_TIMEOUT (121): the simulated
// driver ends a read no answer will ever complete as a bounded read would. A HID read that finds
// no report stays pending (ERROR_IO_PENDING) when overlapped and ends with 121 when synchronous.

#include <memory>

#include "sim/usb/RomBootDevice.h"
#include "sim/usb/RomHidDevice.h"
#include "sim/usb/UpdaterDevice.h"
#include "sim/usb/UsbDeviceModel.h"

namespace sim::usb {

class RomBulkModel final : public UsbDeviceModel {
public:
    // Ids of 0 take the chip type's own ids. An updater image the chip starts returns as an updater
    // of `updater`'s configuration.
    explicit RomBulkModel(RomBootDevice::Config config = {}, UpdaterConfig updater = {});
    // The same, with an updater configuration shared read-only with other models of the chip.
    RomBulkModel(RomBootDevice::Config config, std::shared_ptr<const UpdaterConfig> updater);

    UsbIdentity identity() const override;
    UsbFunctions functions() const override;
    DWORD pipeWrite(std::span<const std::uint8_t> data) override;
    DWORD pipeRead(std::span<std::uint8_t> buffer, std::size_t& done) override;
    DWORD pipeControl(DWORD code, std::span<std::uint8_t> out, std::size_t& done) override;

    // The behaviour, for tests; shared so that a test may read it after the chip left the bus.
    RomBootDevice& device() { return *m_device; }
    std::shared_ptr<RomBootDevice> sharedDevice() { return m_device; }
    const RomBootDevice::Config& config() const { return m_config; }

private:
    void takeOverPortFaults();
    void onRestart(RomBootDevice::Restart restart);
    // Leaves for the image it started, if any; true when it left.
    bool leaveForStartedImage();

    RomBootDevice::Config m_config;
    std::shared_ptr<const UpdaterConfig> m_updater;
    std::shared_ptr<RomBootDevice> m_device;
    bool m_faultsTaken = false;
    std::unique_ptr<UsbDeviceModel> m_started;
    std::size_t m_readLimit = 0;  // 0: no limit
    std::size_t m_readSinceStart = 0;
    std::uint64_t m_programRunsKept = 0;
};

class RomHidModel final : public UsbDeviceModel {
public:
    struct Config {
        // 1 to 4: the product id of the chip type (ids of 0 take it).
        int chipType = 1;
        WORD vendorId = 0;
        WORD productId = 0;
        RomHidDevice::Config device;
    };

    RomHidModel();
    explicit RomHidModel(Config config);

    UsbIdentity identity() const override;
    UsbFunctions functions() const override;
    // Reports must have the device's lengths, as the class driver asks.
    DWORD hidWrite(std::span<const std::uint8_t> report) override;
    DWORD hidRead(std::span<std::uint8_t> report, std::size_t& done) override;

    RomHidDevice& device() { return *m_device; }
    std::shared_ptr<RomHidDevice> sharedDevice() { return m_device; }
    const Config& config() const { return m_config; }

private:
    void takeOverPortFaults();
    void onStart(testimages::ImageKind kind);
    bool leaveForStartedImage();

    Config m_config;
    std::shared_ptr<RomHidDevice> m_device;
    bool m_faultsTaken = false;
    std::unique_ptr<UsbDeviceModel> m_started;
};

}  // namespace sim::usb
