#include "tool/ostrel/OstrelWorld.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/desktop/DeviceBackend.h"
#include "platform/kernel/Utf8.h"
#include "sim/usb/WorldFile.h"

SimulatedWorld installSimulatedWorld(const OstrelOptions& options, std::string& error) {
    using namespace sim::usb;
    WorldDescription description = defaultWorld();
    if (!options.worldFile.empty()) {
        std::ifstream file(options.worldFile, std::ios::binary);
        if (!file) {
            error = "ostrel: cannot read the world file " + options.worldFile.string() + "\n";
            return {};
        }
        std::stringstream text;
        text << file.rdbuf();
        std::string problem;
        auto parsed = parseWorldFile(platform::kernel::fromUtf8(text.str()), problem);
        if (!parsed) {
            error = "ostrel: " + options.worldFile.string() + ": " + problem + "\n";
            return {};
        }
        description = *parsed;
    }
    // The option wins over the file's own timings.
    UsbTimings timings = description.timings.value_or(UsbTimings::real());
    if (options.simTimings != "real" || !description.timings) {
        timings = UsbTimings::fromName(options.simTimings).value_or(timings);
    }
    auto world = std::make_shared<UsbWorld>(timings);
    if (auto problem = buildWorld(*world, description); !problem.empty()) {
        error = "ostrel: " + problem + "\n";
        return {};
    }
    for (const auto& fault : options.simFaults) {
        if (auto problem = applyPortFault(*world, description, fault); !problem.empty()) {
            error = "ostrel: " + problem + "\n";
            return {};
        }
    }
    // The devices were plugged in before the tool starts, as on a desk: their drivers have loaded
    // by the time the device manager first looks. One a "driver-load-ms" fault makes slower is
    // still loading then, as the fault means it to be: the start does not wait for it.
    world->settleWithin(std::chrono::milliseconds(timings.driverLoadMs), std::chrono::seconds(10));
    platform::desktop::setDeviceBackend(world);
    return {world, description};
}
