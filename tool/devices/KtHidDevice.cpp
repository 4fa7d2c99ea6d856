/*
 * Drives a HID ROM device by leaving the protocol to a loader. The constructor derives a chip type
 * from the device path and gives it to the loader together with a DriverReports object and a log
 * function; the download, script and jump calls then go straight to the loader. DriverReports has
 * to be opened before any transfer, since Open both learns the report lengths and gets the handle.
 */
#include "tool/devices/KtHidDevice.h"

#include <cwctype>

#include "platform/desktop/Hid.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/OverlappedIo.h"
#include "platform/kernel/UniqueHandle.h"
#include "tool/devices/BoundedIo.h"
#include "tool/devices/DeviceLog.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/HidTransport.h"
#include "tool/devices/KtHidLoader.h"
#include "tool/devices/api/QsFwComponent.h"
#include "tool/devices/api/UsbIds.h"

// The device's reports for one operation: the capabilities read at the open, then whole reports
// over a handle opened for overlapped use.
class KtHidDevice::DriverReports final : public KtHidReports {
public:
    explicit DriverReports(std::wstring path) : m_path(std::move(path)) {}

    DWORD Open() override {
        Close();
        // Cleared so that a device that cannot be read does not keep the lengths of an earlier
        // open.
        m_caps = HIDP_CAPS{};
        if (DWORD error = ReadHidCapabilities(m_path, m_caps)) {
            return error;
        }
        HANDLE handle = CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
            // Returns 1167 instead of 2 or 3 when the path is gone, and leaves that as the last
            // error.
            return FailureCause::OfDeviceOpen(GetLastError());
        }
        m_handle.reset(handle);
        return ERROR_SUCCESS;
    }
    void Close() override { m_handle.reset(); }
    std::size_t InputLength() const override { return m_caps.InputReportByteLength; }
    std::size_t OutputLength() const override { return m_caps.OutputReportByteLength; }

    // The buffer must hold OutputLength() bytes, as no size is passed along; Read likewise fills
    // InputLength() bytes.
    bool Write(const BYTE* report) override {
        DWORD done = 0;
        return Usable() && boundedio::Write(m_handle.get(), report, static_cast<DWORD>(OutputLength()), done);
    }
    bool Read(BYTE* report) override {
        DWORD done = 0;
        return Usable() && boundedio::Read(m_handle.get(), report, static_cast<DWORD>(InputLength()), done);
    }

private:
    bool Usable() const {
        // Gives a transfer without an open handle an error of its own (6), instead of whatever an
        // earlier call left behind.
        if (!m_handle) SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<bool>(m_handle);
    }

    std::wstring m_path;
    HIDP_CAPS m_caps{};
    platform::UniqueHandle<> m_handle;
};

int KtHidDevice::ChipTypeOfPath(const std::wstring& path) {
    std::wstring upper = path;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    // The three product ids after the first of the HID ROM filters give types 2, 3 and 4. They are
    // looked for as product ids ("PID_xxxx"), so an instance number never passes for one.
    for (int type = 2; type <= 4; ++type) {
        // Type n is entry n - 1 of the table: type 3 is looked for with the product id of
        // romHid[2].
        if (upper.find(platform::kernel::formatW(L"PID_%04X", usbids::romHid[type - 1].productId)) !=
            std::wstring::npos) {
            return type;
        }
    }
    // Any path without one of those three ids counts as type 1, not as an error.
    return 1;
}

// Members are initialised in the order the class declares them, so m_chipType and m_reports must
// be declared before m_loader, which is built from both.
KtHidDevice::KtHidDevice(DeviceClass* owner, DEVINST devInst, const std::wstring& devicePath)
    : Device(owner, devInst, devicePath),
      m_chipType(ChipTypeOfPath(path.Get())),
      m_reports(std::make_unique<DriverReports>(path.Get())),
      m_loader(std::make_unique<KtHidLoader>(*m_reports, m_chipType, &devicelog::PostLine)) {}

KtHidDevice::~KtHidDevice() = default;

int KtHidDevice::DownloadImage(const std::wstring& imagePath) { return m_loader->DownloadImage(imagePath); }

int KtHidDevice::DownloadFirmware(const DownloadParameters& parameters, const QsFwComponent& component,
                                  const NotifyFunctor&) {
    // The notify functor is not used. The span views the component's bytes without copying them,
    // so the component must stay unchanged during the call.
    return m_loader->DownloadFirmware(parameters,
                                      std::span<const BYTE>(component.GetData(), component.GetDataSize()));
}

int KtHidDevice::InitMemoryDevice(const std::wstring& scriptPath) { return m_loader->InitMemoryDevice(scriptPath); }

int KtHidDevice::Jump() { return m_loader->Jump(); }
