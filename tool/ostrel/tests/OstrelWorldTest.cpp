// The simulated world the tool starts on, as a world file describes it.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/DeviceGuids.h"
#include "testsupport/TempDir.h"
#include "tool/ostrel/OstrelWorld.h"

namespace {

// The chips were plugged in before the tool starts, as on a desk: the tool starts once their
// drivers have loaded. A chip whose driver the world file makes slow (here ten minutes) is still
// loading then, and holds nothing up.
TEST(OstrelWorld, TheToolStartsOnceTheChipsDriversHaveLoadedButASlowOneLoadsOn) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "world.ini";
    std::ofstream(file) << "[world]\ntimings=real\n[hub1]\nports=2\n[port1.1]\nmodel=rom-bulk\n"
                           "[port1.2]\nmodel=rom-bulk\nfaults=driver-load-ms=600000\n";
    OstrelOptions options;
    options.worldFile = file;
    std::string error;
    const SimulatedWorld simulated = installSimulatedWorld(options, error);
    ASSERT_NE(simulated.world, nullptr) << error;
    const auto pipes = simulated.world->deviceInterfacesOf(GUID_DEVINTERFACE_BULK_PIPES);
    ASSERT_EQ(pipes.size(), 1u);
    EXPECT_NE(pipes[0].path.find(L"sim0101"), std::wstring::npos);
    EXPECT_FALSE(simulated.world->usbDevicePath(1, 2).empty());
    platform::desktop::setDeviceBackend(nullptr);
}

}  // namespace
