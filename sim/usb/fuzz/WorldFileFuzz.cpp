// Feeds arbitrary text to the world-file reader as the tool reads it (UTF-8), and builds what it
// takes, with a port fault from the input's last line as --sim-fault gives one: a world the reader
// takes is built without a refusal, and nothing fails or escapes.
//
// The text begins with a hub and a device on its first port, of the model the input's first byte
// chooses; the rest of the input follows, so that the fuzzer goes on to the model's keys, faults
// and further sections at once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/kernel/Utf8.h"
#include "sim/usb/UsbWorld.h"
#include "sim/usb/WorldFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sim::usb;
    if (size == 0) return 0;
    const auto& models = modelKinds();
    const auto model = std::next(models.begin(), static_cast<std::ptrdiff_t>(data[0] % models.size()));
    const std::string text = "[hub1]\nports=4\n[port1.1]\nmodel=" + model->first + "\n" +
                             std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    const auto description = parseWorldFile(platform::kernel::fromUtf8(text), error);
    if (!description) {
        if (error.empty()) std::abort();
        return 0;
    }
    UsbWorld world(UsbTimings::bench());
    if (!buildWorld(world, *description).empty()) std::abort();
    if (world.hubs().size() != description->hubs.size()) std::abort();
    const std::size_t lastLine = text.rfind('\n');
    applyPortFault(world, *description, text.substr(lastLine + 1));
    return 0;
}
