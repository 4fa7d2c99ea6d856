/*
 * Runs the HID library's entry points against devices that exist only in this test. The fixture
 * installs a backend and then looks the functions up by name, as a program loading the library at
 * run time would. A test opens a path with CreateFileW, the backend chooses a CapsFile for it, and
 * the capability request made for the preparsed data ends in that file's ioControl. The record
 * obtained this way gives the report lengths and has to be freed before the test is done with it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/DeviceIoControls.h"
#include "platform/desktop/Hid.h"
#include "platform/desktop/SystemLibraries.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"

namespace {

using namespace platform::desktop;

// A HID driver that answers the capability request with the lengths it is given, or fails it.
class CapsFile final : public platform::kernel::OpenFile {
public:
    CapsFile(USHORT input, USHORT output, DWORD error) : m_input(input), m_output(output), m_error(error) {}
    // A configured error wins over everything; without one, any other request code fails with
    // ERROR_INVALID_FUNCTION. The lengths go out low byte first: 65 is 0x0041 and gives 41 00,
    // 1025 is 0x0401 and gives 01 04. The caller's buffer must hold at least these four bytes, and
    // the rest of it is zeroed.
    BOOL ioControl(DWORD code, const void*, DWORD, void* out, DWORD outSize, DWORD* returned) override {
        if (code != IOCTL_HID_GET_CAPS || m_error) {
            SetLastError(m_error ? m_error : ERROR_INVALID_FUNCTION);
            return FALSE;
        }
        auto* bytes = static_cast<BYTE*>(out);
        std::memset(bytes, 0, outSize);
        bytes[0] = static_cast<BYTE>(m_input);
        bytes[1] = static_cast<BYTE>(m_input >> 8);
        bytes[2] = static_cast<BYTE>(m_output);
        bytes[3] = static_cast<BYTE>(m_output >> 8);
        *returned = 8;
        return TRUE;
    }

private:
    USHORT m_input;
    USHORT m_output;
    DWORD m_error;
};

// Knows two device paths, one that answers and one that fails each request with ERROR_GEN_FAILURE.
// For any other path it returns null and sets the last error itself. It lists no devices and no
// drives, as these tests open paths directly.
class CapsBackend final : public DeviceBackend {
public:
    std::vector<DeviceNodeInfo> deviceNodes() override { return {}; }
    std::vector<DeviceInterfaceInfo> deviceInterfaces() override { return {}; }
    std::shared_ptr<platform::kernel::OpenFile> openDevice(const std::wstring& path, DWORD, DWORD, DWORD) override {
        if (path == L"\\\\?\\hid#good") return std::make_shared<CapsFile>(65, 1025, 0);
        if (path == L"\\\\?\\hid#broken") return std::make_shared<CapsFile>(0, 0, ERROR_GEN_FAILURE);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    DWORD logicalDrives() override { return 0; }
    std::optional<std::wstring> volumeNameForMountPoint(const std::wstring&) override { return std::nullopt; }
    DWORD requestEject(DWORD) override { return 0; }
};

using GetPreparsed = BOOLEAN (*)(HANDLE, PHIDP_PREPARSED_DATA*);
using FreePreparsed = BOOLEAN (*)(PHIDP_PREPARSED_DATA);
using GetCaps = NTSTATUS (*)(PHIDP_PREPARSED_DATA, PHIDP_CAPS);

// The order of the members matters: module is initialised first because the three lookups below it
// use it.
struct HidLibrary {
    HMODULE module = loadSystemLibrary(L"HID.DLL");
    GetPreparsed getPreparsed = procAs<GetPreparsed>(systemProcAddress(module, "HidD_GetPreparsedData"));
    FreePreparsed freePreparsed = procAs<FreePreparsed>(systemProcAddress(module, "HidD_FreePreparsedData"));
    GetCaps getCaps = procAs<GetCaps>(systemProcAddress(module, "HidP_GetCaps"));
};

HANDLE open(const wchar_t* path) {
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// The backend is declared before the library, so it is in place when the library is loaded and
// goes away after it.
class HidCaps : public ::testing::Test {
protected:
    DeviceBackendScope m_backend{std::make_shared<CapsBackend>()};
    HidLibrary m_hid;
};

TEST_F(HidCaps, ByNameTheLibraryGivesTheReportLengthsOfTheDevice) {
    ASSERT_NE(m_hid.module, nullptr);
    ASSERT_TRUE(m_hid.getPreparsed && m_hid.freePreparsed && m_hid.getCaps);
    HANDLE device = open(L"\\\\?\\hid#good");
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    PHIDP_PREPARSED_DATA data = nullptr;
    ASSERT_TRUE(m_hid.getPreparsed(device, &data));
    HIDP_CAPS caps{};
    EXPECT_EQ(m_hid.getCaps(data, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.InputReportByteLength, 65);
    // 1025 does not fit in one byte, so this also checks that the high byte is taken into account.
    EXPECT_EQ(caps.OutputReportByteLength, 1025);
    EXPECT_TRUE(m_hid.freePreparsed(data));
    CloseHandle(device);
}

TEST_F(HidCaps, ADeviceThatRefusesTheRequestGivesNoDataAndItsError) {
    HANDLE device = open(L"\\\\?\\hid#broken");
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    // Starts as a pointer that is not null, so the null expected below must have been written by
    // the failing call.
    PHIDP_PREPARSED_DATA data = reinterpret_cast<PHIDP_PREPARSED_DATA>(&device);
    EXPECT_FALSE(m_hid.getPreparsed(device, &data));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(data, nullptr);
    CloseHandle(device);
    EXPECT_FALSE(m_hid.getPreparsed(INVALID_HANDLE_VALUE, &data));
}

TEST_F(HidCaps, ForeignRecordsAreRefused) {
    HIDP_CAPS caps{};
    // The address of a local variable stands for a pointer that getPreparsed never handed out; it
    // is refused just like null.
    int notARecord = 0;
    auto* foreign = reinterpret_cast<PHIDP_PREPARSED_DATA>(&notARecord);
    EXPECT_EQ(m_hid.getCaps(nullptr, &caps), HIDP_STATUS_INVALID_PREPARSED_DATA);
    // NTSTATUS is signed, so the code is cast before it is compared with the unsigned constant.
    EXPECT_EQ(static_cast<DWORD>(m_hid.getCaps(foreign, &caps)), 0xC0110001u);
    EXPECT_FALSE(m_hid.freePreparsed(nullptr));
    EXPECT_FALSE(m_hid.freePreparsed(foreign));
}

TEST_F(HidCaps, AHiddenEntryPointIsNotFound) {
    // The fixture has already looked this function up; hiding it affects the lookup made now.
    HiddenEntryPointScope hidden("HidP_GetCaps");
    EXPECT_EQ(systemProcAddress(m_hid.module, "HidP_GetCaps"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

}  // namespace
