#include "tool/ostrel/OstrelWorld.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/ProfileText.h"
#include "sim/usb/WorldFile.h"

namespace {

// The whole file, or the system's reason why not: a folder opens as a stream that reads nothing,
// which would pass for an empty world.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
    }
    const int readError = errno;
    ::close(fd);
    if (n < 0) {
        reason = std::strerror(readError);
        return std::nullopt;
    }
    return text;
}

}  // namespace

SimulatedWorld installSimulatedWorld(const OstrelOptions& options, std::string& error) {
    using namespace sim::usb;
    WorldDescription description = defaultWorld();
    if (!options.worldFile.empty()) {
        std::string reason;
        const auto text = readWholeFile(options.worldFile, reason);
        if (!text) {
            error = "ostrel: cannot read the world file " + options.worldFile.string() + ": " + reason + "\n";
            return {};
        }
        std::string problem;
        // Read as the profile calls read a file (a world file is one): UTF-16 after its mark.
        const auto profileText = platform::desktop::decodeProfileText(*text);
        if (const auto fault = platform::desktop::nulCharacterFault(profileText); !fault.empty()) {
            error = "ostrel: " + options.worldFile.string() + ": " + fault + "\n";
            return {};
        }
        const std::wstring& decoded = profileText.text;
        auto parsed = parseWorldFile(decoded, problem);
        if (!parsed) {
            error = "ostrel: " + options.worldFile.string() + ": " + problem + "\n";
            return {};
        }
        description = *parsed;
    }
    // An option given wins over the file's own timings; without either they are real.
    UsbTimings timings = description.timings.value_or(UsbTimings::real());
    if (options.simTimings) {
        timings = UsbTimings::fromName(*options.simTimings).value_or(timings);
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
