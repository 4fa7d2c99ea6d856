/*
 * Checks the registry that turns a command name and a parameter text into a command object. Known
 * names must give the right class, with the text already applied, as the command name and transfer
 * size show; unknown names must throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

#include "tool/devices/api/HidDownloadFw.h"
#include "tool/devices/api/HidInquiry.h"
#include "tool/devices/api/HidPitcInquiry.h"
#include "tool/devices/api/HidPitcReadWrite.h"
#include "tool/devices/api/HidPlainCommand.h"
#include "tool/devices/api/HidRequestSense.h"

#include "tool/devices/api/QsApiRegistry.h"

namespace {

TEST(QsApiRegistry, EveryNameMakesItsCommandFromTheText) {
    struct Case {
        const wchar_t* name;
        const wchar_t* parameters;
        // type_info objects cannot be copied but live until the program ends, so a reference is
        // enough.
        const std::type_info& type;
        const wchar_t* commandName;
        UINT transferSize;
    };
    // Some sizes prove that the text was used: Length 8 times DataSize 4 gives 32, while a missing
    // image file gives 0.
    const Case cases[] = {
        {L"HidInquiry", L"InfoPage:InfoPage_Chip", typeid(api::HidInquiry), L"Inquiry", 8},
        {L"HidDownloadFw", L"/no/such/image.sb", typeid(api::HidDownloadFw), L"DownloadFw", 0},
        {L"HidZovaRequestSense", L"ignored", typeid(api::HidZovaRequestSense), L"RequestSense", 4},
        {L"HidDeviceReset", L"", typeid(api::HidDeviceReset), L"DeviceReset", 0},
        {L"HidDevicePowerDown", L"", typeid(api::HidDevicePowerDown), L"DevicePowerDown", 0},
        {L"HidTestUnitReady", L"", typeid(api::HidTestUnitReady), L"TestUnitReady", 0},
        {L"HidPitcRequestSense", L"", typeid(api::HidPitcRequestSense), L"RequestSense", 4},
        {L"HidPitcInquiry", L"InfoPage:InfoPage_OtpReg,InfoParam:2", typeid(api::HidPitcInquiry), L"Inquiry", 12},
        {L"HidPitcRead", L"Address:0x100,Length:8,DataSize:4", typeid(api::HidPitcRead), L"Read", 32},
        {L"HidPitcWrite", L"/no/such/image.sb", typeid(api::HidPitcWrite), L"Write", 0},
    };
    for (const Case& c : cases) {
        auto command = api::Create(c.name, c.parameters);
        ASSERT_NE(command, nullptr);
        // typeid on a reference to a polymorphic object gives its run-time class, not QsApi.
        const api::QsApi& made = *command;
        EXPECT_EQ(typeid(made), c.type);
        EXPECT_EQ(command->GetName(), c.commandName);
        EXPECT_EQ(command->GetTransferSize(), c.transferSize);
    }
}

TEST(QsApiRegistry, UnknownNamesAreRefusedWithTheirText) {
    for (const wchar_t* name : {L"NoSuchCommand", L"", L"hidinquiry"}) {
        try {
            api::Create(name, L"");
            // Without this line a Create that returned normally would let the test pass. Names are
            // matched exactly, including case.
            ADD_FAILURE() << "created a command for an unknown name";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unknown API name.");
        }
    }
}

}  // namespace
