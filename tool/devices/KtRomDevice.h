#pragma once
// A chip waiting in its ROM boot loader on the bulk-pipe driver. It speaks the ROM's serial
// download protocol (KtRomLoader) over the driver's pipes, opened for each transfer only: the out
// pipe is the device path followed by "\PIPE00", the in pipe the path followed by "\PIPE01", and
// the driver's control requests go to the device path itself. Reads are bounded by the command
// time-out (BoundedIo.h), so a chip that never answers fails the step with 121.
//
// Created by the ROM class when the chip arrives; its operations run on the worker thread of the
// operation that owns the port. Results as KtRomLoader states them.

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "tool/devices/Device.h"
#include "tool/devices/DownloadParameters.h"
#include "tool/devices/Int32Property.h"
#include "tool/devices/KtRomProtocol.h"

class KtRomLoader;
class QsFwComponent;

class KtRomDevice : public Device {
public:
    // Endpoint 0's maximum packet size, read from the driver on first use and kept once known.
    class MaxPacketSize : public property::Int32Property {
    public:
        explicit MaxPacketSize(KtRomDevice& device) : m_device(device) {}
        std::int32_t Get() const override;

    private:
        KtRomDevice& m_device;
    };

    KtRomDevice(DeviceClass* owner, DEVINST devInst, const std::wstring& path);
    ~KtRomDevice() override;

    int InitMemoryDevice(const std::wstring& scriptPath);
    int DownloadImage(const std::wstring& imagePath);
    // The progress callback is accepted and released without a call: ROM downloads report none.
    int DownloadFirmware(const DownloadParameters& parameters, const QsFwComponent& component,
                         const NotifyFunctor& progress);
    // `notice` hears what a chip of a group says while it waits for the others.
    int Jump(const std::function<void(const std::wstring&)>& notice = {});
    // The last Jump failed because the chip refused the image (its authentication answer).
    bool StartRefused() const;
    int ReadMemory(DWORD address, std::size_t length, BYTE* buffer);
    ktrom::KernelReply SendRklCommand(WORD command, DWORD a, DWORD b, DWORD c);
    int GetStatus(std::string& text, DWORD& length, DWORD& code);
    // The first word the chip answered to the last status request (none when none came).
    std::optional<DWORD> LastStatusWord() const;
    // The first answer word that failed a step since the last call, which forgets it.
    std::optional<ktrom::WrongAnswer> TakeWrongAnswer();
    int ProgramFlash(std::istream& stream, DWORD address, WORD command, DWORD flags,
                     const NotifyFunctor& progress);
    int ResetDevice();

    // 0 when the chip's id is none of the configured ones.
    int ChipType() const { return m_chipType; }
    DWORD SecurityMode() const;

    // The chip type the USB device instance id names (the seven configured ids, in their order).
    static int ChipTypeOfInstanceId(const std::wstring& instanceId);

    MaxPacketSize maxPacketSize{*this};

private:
    class DriverPipes;

    int m_chipType;
    std::unique_ptr<DriverPipes> m_pipes;
    std::unique_ptr<KtRomLoader> m_loader;
};
