/*
 * Provides the ROM loader's transport on Windows device handles and passes the device's operations
 * on to that loader. Construction derives the chip type from the USB instance id, then creates the
 * pipes and the loader that works through them. No handle is kept between transfers: each one
 * opens what it needs, transfers and closes. When a transfer and its close both fail, the
 * transfer's error is the one that remains as the last error.
 */
#include "tool/devices/KtRomDevice.h"

#include <cwctype>

#include "platform/kernel/Devices.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/OverlappedIo.h"
#include "platform/kernel/UniqueHandle.h"
#include "tool/devices/BoundedIo.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/KtRomLoader.h"
#include "tool/devices/api/QsFwComponent.h"
#include "tool/devices/api/UsbIds.h"

namespace {

// The last error of a path that is not there says the chip left.
platform::UniqueHandle<> OpenShared(const std::wstring& path, DWORD flags) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return platform::UniqueHandle<>(handle);
    FailureCause::OfDeviceOpen(GetLastError());
    return {};
}

// Closes the handle, answering whether the close succeeded (the last error stays on failure).
bool CloseChecked(platform::UniqueHandle<>& handle) { return CloseHandle(handle.release()) != FALSE; }

}  // namespace

// The driver's pipes, opened for one transfer each. The device path is opened (and closed) before
// every pipe, as the driver expects.
class KtRomDevice::DriverPipes final : public KtRomPipes {
public:
    explicit DriverPipes(std::wstring path) : m_path(std::move(path)) {}

    bool Write(const BYTE* data, std::size_t size) override {
        // No overlapped flag here, so WriteFile returns only when the transfer has ended.
        auto pipe = OpenPipe(L"\\PIPE00", 0);
        if (!pipe)
            return FailureCause::Check(false);
        DWORD written = 0;
        const bool wrote = WriteFile(pipe.get(), data, static_cast<DWORD>(size), &written, nullptr) != FALSE;
        // Saved before the close, which may replace the last error, and put back only when the
        // write failed, so that a failing close keeps its own code.
        const DWORD error = GetLastError();
        const bool closed = CloseChecked(pipe);
        if (!wrote) SetLastError(error);
        return FailureCause::Check(wrote && closed);
    }

    // Reads until `size` bytes are in (a chip may answer in several packets); every piece is
    // bounded by the read time-out.
    bool Read(BYTE* data, std::size_t size) override {
        auto pipe = OpenPipe(L"\\PIPE01", FILE_FLAG_OVERLAPPED);
        if (!pipe)
            return FailureCause::Check(false);
        std::size_t got = 0;
        bool ok = true;
        // A 16-byte answer may come as 4 bytes and then 12: the second round asks for the 12 still
        // due and stores them behind the first 4.
        while (ok && got < size) {
            DWORD done = 0;
            ok = boundedio::Read(pipe.get(), data + got, static_cast<DWORD>(size - got), done) != FALSE;
            // A read that succeeds with no bytes is treated as a time-out; without this the loop
            // would go round again without progress.
            if (ok && done == 0) {
                SetLastError(ERROR_SEM_TIMEOUT);
                ok = false;
            }
            got += done;
        }
        const DWORD error = GetLastError();
        const bool closed = CloseChecked(pipe);
        if (!ok) SetLastError(error);
        return FailureCause::Check(ok && closed);
    }

    // The same buffer serves as input and output, so its contents are replaced by the answer.
    bool Control(DWORD code, BYTE* buffer, std::size_t size) override {
        auto device = OpenShared(m_path, 0);
        if (!device)
            return FailureCause::Check(false);
        DWORD returned = 0;
        const bool ok = DeviceIoControl(device.get(), code, buffer, static_cast<DWORD>(size), buffer,
                                        static_cast<DWORD>(size), &returned, nullptr) != FALSE;
        const DWORD error = GetLastError();
        const bool closed = CloseChecked(device);
        if (!ok) SetLastError(error);
        // The driver must return exactly the requested size; a reset passes a size of 0 and so
        // expects no bytes back.
        return FailureCause::Check(ok && returned == size && closed);
    }

    // The handle is a temporary that closes again at once; only whether the path opens matters.
    bool Present() override { return static_cast<bool>(OpenShared(m_path, 0)); }

private:
    // An empty handle stands for a failure of the device open, its close or the pipe open, and the
    // callers turn it into a failed transfer.
    platform::UniqueHandle<> OpenPipe(const wchar_t* suffix, DWORD flags) {
        auto device = OpenShared(m_path, 0);
        if (!device || !CloseChecked(device)) return {};
        return OpenShared(m_path + suffix, flags);
    }

    std::wstring m_path;
};

// Reads through m_loader, which the constructor sets last, so the value is not available before
// construction has finished.
std::int32_t KtRomDevice::MaxPacketSize::Get() const {
    return static_cast<std::int32_t>(m_device.m_loader->MaxPacketSize());
}

// Looks for the configured ids in the upper-cased instance id, since the pattern is formatted with
// capital hex digits padded to four: ids 0x1A2B and 0x3C give VID_1A2B&PID_003C.
int KtRomDevice::ChipTypeOfInstanceId(const std::wstring& instanceId) {
    std::wstring upper = instanceId;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    // The first match wins, so the order counts if two types share an id; type 3 is tried last and
    // type 2 not at all.
    for (int type : {1, 4, 5, 6, 7, 8, 3}) {
        const usbids::UsbId id = usbids::romBulk(type);
        if (upper.find(platform::kernel::formatW(L"VID_%04X&PID_%04X", id.vendorId, id.productId)) !=
            std::wstring::npos) {
            return type;
        }
    }
    return 0;
}

KtRomDevice::KtRomDevice(DeviceClass* owner, DEVINST devInst, const std::wstring& devicePath)
    : Device(owner, devInst, devicePath) {
    Device* usb = UsbDevice();
    // Without a USB device above it, the device's own instance id is used.
    m_chipType = ChipTypeOfInstanceId((usb ? usb : this)->deviceInstanceID.Get());
    maxPacketSize.Init(this, L"Max Packet Size", L"");
    // The pipes must exist before the loader, which keeps a reference to them and already asks for
    // the device descriptor in its constructor. Members are destroyed in reverse order, so the
    // loader also goes first.
    m_pipes = std::make_unique<DriverPipes>(path.Get());
    m_loader = std::make_unique<KtRomLoader>(*m_pipes, m_chipType, path.Get());
}

// Defined here because the header only declares the pipes and loader classes, and their unique_ptr
// members need the complete types to delete them.
KtRomDevice::~KtRomDevice() = default;

int KtRomDevice::InitMemoryDevice(const std::wstring& scriptPath) { return m_loader->InitMemoryDevice(scriptPath); }

int KtRomDevice::DownloadImage(const std::wstring& imagePath) { return m_loader->DownloadImage(imagePath); }

int KtRomDevice::DownloadFirmware(const DownloadParameters& parameters, const QsFwComponent& component,
                                  const NotifyFunctor&) {
    // The span points into the component's own data, so the component has to stay unchanged until
    // the call returns.
    return m_loader->DownloadFirmware(parameters,
                                      std::span<const BYTE>(component.GetData(), component.GetDataSize()));
}

int KtRomDevice::Jump(const std::function<void(const std::wstring&)>& notice) { return m_loader->Jump(notice); }

bool KtRomDevice::StartRefused() const { return m_loader->StartRefused(); }

int KtRomDevice::ReadMemory(DWORD address, std::size_t length, BYTE* buffer) {
    return m_loader->ReadMemory(address, length, buffer);
}

ktrom::KernelReply KtRomDevice::SendRklCommand(WORD command, DWORD a, DWORD b, DWORD c) {
    return m_loader->SendRklCommand(command, a, b, c);
}

// Returns 0 for success, unlike the download operations, which return 1; ResetDevice does the
// same.
int KtRomDevice::GetStatus(std::string& text, DWORD& length, DWORD& code) {
    return m_loader->GetStatus(text, length, code);
}

int KtRomDevice::ProgramFlash(std::istream& stream, DWORD address, WORD command, DWORD flags,
                              const NotifyFunctor&) {
    return m_loader->ProgramFlash(stream, address, command, flags);
}

int KtRomDevice::ResetDevice() { return m_loader->ResetDevice(); }

DWORD KtRomDevice::SecurityMode() const { return m_loader->SecurityMode(); }

std::optional<DWORD> KtRomDevice::LastStatusWord() const { return m_loader->LastStatusWord(); }

std::optional<ktrom::WrongAnswer> KtRomDevice::TakeWrongAnswer() { return m_loader->TakeWrongAnswer(); }
