#include <gtest/gtest.h>

#include "platform/desktop/DeviceBackend.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/UsbWorld.h"
#include "sim/usb/WorldFile.h"

using namespace sim::usb;

TEST(WorldFile, ReadsHubsPortsModelsAndFaults) {
    std::string error;
    auto world = parseWorldFile(L"[world]\ntimings=fast\n[hub1]\nports=4\n[hub2]\nports=7\nparent=1:3\n"
                                L"[port2.5]\nmodel=finished\nvid=0x1235\npid=0x0002\nfaults=lock-refusals=2,driver-load-ms=9\n"
                                L"marker=updater\n",
                                error);
    ASSERT_TRUE(world) << error;
    ASSERT_TRUE(world->timings);
    EXPECT_EQ(world->timings->reEnumerationMs, UsbTimings::fast().reEnumerationMs);
    ASSERT_EQ(world->hubs.size(), 2u);
    EXPECT_EQ(world->hubs[1].parentHub, 1);
    EXPECT_EQ(world->hubs[1].parentPort, 3);
    ASSERT_EQ(world->ports.size(), 1u);
    const auto& port = world->ports[0];
    EXPECT_EQ(port.hub, 2);
    EXPECT_EQ(port.port, 5);
    EXPECT_EQ(port.device.productId, 0x0002);
    EXPECT_EQ(port.faults, (std::vector<std::string>{"lock-refusals=2", "driver-load-ms=9"}));
    EXPECT_EQ(port.device.settings.at("marker"), "updater");

    auto usb = std::make_shared<UsbWorld>(UsbTimings::bench());
    ASSERT_EQ(buildWorld(*usb, *world), "");
    ASSERT_NE(usb->modelAs<FinishedDevice>(2, 5), nullptr);
    EXPECT_EQ(usb->model(2, 5)->identity().productId, 0x0002);
    EXPECT_TRUE(usb->faults(2, 5).has("driver-load-ms"));
    EXPECT_EQ(applyPortFault(*usb, *world, "1:fail-pass-through=1"), "");
    EXPECT_TRUE(usb->faults(2, 5).has("fail-pass-through"));
    EXPECT_NE(applyPortFault(*usb, *world, "2:busy"), "");
}

TEST(WorldFile, RefusesWhatItCannotTake) {
    const struct {
        const wchar_t* text;
        const char* error;
    } cases[] = {
        {L"", "a world needs a hub"},
        {L"[hub2]\nports=1\n", "hubs are numbered 1 up in order: [hub2]"},
        {L"[hub1]\nports=0\n", "[hub1] needs ports=1..127"},
        {L"[hub1]\nports=2\n[hub2]\nports=2\nparent=1:3\n", "[hub2] parent must be HUB:PORT of an earlier hub"},
        {L"[hub1]\nports=2\n[port1.3]\nmodel=finished\n", "[port1.3] names no port of a hub above it"},
        {L"[hub1]\nports=2\n[port1.1]\nmodel=toaster\n", "[port1.1] model 'toaster' is not one of the known models"},
        {L"[hub1]\nports=2\n[port1.1]\nmodel=finished\nvid=0x10000\n", "[port1.1] vid must be a 16-bit number"},
        {L"[world]\ntimings=slow\n", "timings must be real or fast, not 'slow'"},
        {L"[hubs]\n", "unknown section [hubs]"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseWorldFile(c.text, error));
        EXPECT_EQ(error, c.error);
    }
    std::wstring many = L"[hub1]\nports=17\n";
    for (int port = 1; port <= 17; ++port) many += L"[port1." + std::to_wstring(port) + L"]\nmodel=finished\n";
    std::string error;
    EXPECT_FALSE(parseWorldFile(many, error));
    EXPECT_EQ(error, "a world holds devices on 16 ports at most");
}

TEST(WorldFile, TheDefaultWorldHasOneControllerWithFourPorts) {
    auto world = defaultWorld();
    ASSERT_EQ(world.hubs.size(), 1u);
    EXPECT_EQ(world.hubs[0].ports, 4);
    for (const auto& port : world.ports) {
        EXPECT_EQ(port.device.model, "rom-bulk");
        EXPECT_EQ(port.device.chipType, 8);
    }
}

TEST(WorldFile, AHidRecoveryChipTakesItsKindAndReportLengths) {
    std::string error;
    auto world = parseWorldFile(L"[hub1]\nports=2\n[port1.1]\nmodel=hid-recovery\nchip=2\ninput-length=0x41\n"
                                L"output-length=64\nsecurity=1\n[port1.2]\nmodel=hid-recovery\n",
                                error);
    ASSERT_TRUE(world) << error;
    auto usb = std::make_shared<UsbWorld>(UsbTimings::bench());
    ASSERT_EQ(buildWorld(*usb, *world), "");
    auto hubs = usb->hubs();
    ASSERT_EQ(hubs.size(), 1u);
    const auto second = usb->model(hubs[0], 1)->functions().hid;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->vendorId, 0x1236);
    EXPECT_EQ(second->inputReportLength, 0x41);
    EXPECT_EQ(second->outputReportLength, 64);
    const auto first = usb->model(hubs[0], 2)->functions().hid;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vendorId, 0x1234);
    EXPECT_EQ(first->outputReportLength, 1025);
}
