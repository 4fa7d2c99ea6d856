#pragma once
// A chip's ROM boot loader seen as a HID device: the ROM's serial download protocol carried in
// whole reports (KtHidLoader). Every operation opens the device at its start (reading the report
// lengths from the HID library's capabilities) and closes it at its end. Reports travel over a
// handle opened for overlapped use, each transfer bounded by the command time-out (BoundedIo.h),
// so a chip that never answers fails the step instead of blocking the worker.
//
// Created by the HID ROM class when the chip arrives; its operations run on the worker thread of
// the operation that owns the port. Results: 1 success, 0 failure.

#include <memory>
#include <string>

#include "tool/devices/Device.h"
#include "tool/devices/DownloadParameters.h"

class KtHidLoader;
class QsFwComponent;

class KtHidDevice : public Device {
public:
    KtHidDevice(DeviceClass* owner, DEVINST devInst, const std::wstring& path);
    ~KtHidDevice() override;

    int DownloadImage(const std::wstring& imagePath);
    // The progress callback is accepted and released without a call.
    int DownloadFirmware(const DownloadParameters& parameters, const QsFwComponent& component,
                         const NotifyFunctor& progress);
    int InitMemoryDevice(const std::wstring& scriptPath);
    int Jump();

    int ChipType() const { return m_chipType; }
    // The chip type the device path names: 2, 3 or 4 by the configured product ids, else 1.
    static int ChipTypeOfPath(const std::wstring& path);

private:
    class DriverReports;

    int m_chipType;
    std::unique_ptr<DriverReports> m_reports;
    std::unique_ptr<KtHidLoader> m_loader;
};
