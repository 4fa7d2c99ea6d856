// The simulated world the tool starts on, as a world file describes it.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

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

// An option given on the command line wins over the world file's timings; without one the file
// decides, and without either the delays are real.
TEST(OstrelWorld, TheTimingsOptionGivenWinsOverTheWorldFile) {
    const struct {
        const char* file;    // the [world] section's timings line, or empty
        const char* option;  // --sim-timings, or null
        std::uint32_t reEnumerationMs;
    } cases[] = {
        {"timings=fast\n", "real", sim::usb::UsbTimings::real().reEnumerationMs},
        {"timings=real\n", "fast", sim::usb::UsbTimings::fast().reEnumerationMs},
        {"timings=fast\n", nullptr, sim::usb::UsbTimings::fast().reEnumerationMs},
        {"", nullptr, sim::usb::UsbTimings::real().reEnumerationMs},
        {"", "fast", sim::usb::UsbTimings::fast().reEnumerationMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + (c.option ? c.option : "no option"));
        testsupport::TempDir dir;
        const auto file = dir.path() / "world.ini";
        std::ofstream(file) << "[world]\n" << c.file << "[hub1]\nports=1\n";
        std::vector<std::string> arguments = {"--world", file.string()};
        if (c.option) {
            arguments.push_back("--sim-timings");
            arguments.push_back(c.option);
        }
        std::string error;
        const auto options = OstrelOptions::parse(arguments, error);
        ASSERT_TRUE(options) << error;
        const SimulatedWorld simulated = installSimulatedWorld(*options, error);
        ASSERT_NE(simulated.world, nullptr) << error;
        EXPECT_EQ(simulated.world->timings().reEnumerationMs, c.reEnumerationMs);
        platform::desktop::setDeviceBackend(nullptr);
    }
}

}  // namespace
