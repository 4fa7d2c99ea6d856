// The models a world file names, each built from its port's section, with the keys each takes.

#include <algorithm>

#include "sim/usb/FinishedDevice.h"
#include "sim/usb/HidRecoveryDevice.h"
#include "sim/usb/NumberText.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/WorldFile.h"
#include "tool/devices/api/UsbIds.h"

namespace sim::usb {

namespace {

// A setting of the port's section (checked against the model's keys), or the default.
long long setting(const ModelSpec& spec, const char* key, long long fallback) {
    // Only text is looked up here; the checks against the model's keys are not repeated, so a
    // number parseNumber refuses gives the fallback just as a missing key does.
    auto it = spec.settings.find(key);
    return it == spec.settings.end() ? fallback : parseNumber(it->second).value_or(fallback);
}

std::unique_ptr<UsbDeviceModel> romBulk(const ModelSpec& spec) {
    RomBootDevice::Config config;
    // A chip type of 0 stands for none chosen, so it can't name a real chip; the help text's "chip
    // 8 unless told" rests on this line.
    config.chipType = spec.chipType != 0 ? spec.chipType : 8;
    config.vendorId = spec.vendorId.value_or(0);
    config.productId = spec.productId.value_or(0);
    // The config's own initial value is the fallback, so leaving the key out keeps the default
    // that Config declares. The key's range (up to 0xFFFFFFFF) is what keeps the cast from
    // dropping bits.
    config.securityMode = static_cast<DWORD>(setting(spec, "security", config.securityMode));
    config.packetSize = static_cast<BYTE>(setting(spec, "packet-size", config.packetSize));
    // The key's upper limit of 4194303 KB is 0xFFFFFC00 bytes, which still fits 32 bits; one
    // kilobyte more would be 0x100000000.
    config.flashKilobytes = static_cast<DWORD>(setting(spec, "flash-kb", config.flashKilobytes));
    return std::make_unique<RomBulkModel>(config);
}

std::unique_ptr<UsbDeviceModel> romHid(const ModelSpec& spec) {
    RomHidModel::Config config;
    config.chipType = spec.chipType != 0 ? spec.chipType : 1;
    config.vendorId = spec.vendorId.value_or(0);
    config.productId = spec.productId.value_or(0);
    config.device.securityMode = static_cast<DWORD>(setting(spec, "security", config.device.securityMode));
    // Both report lengths take their fallback from the numbers written here, not from the config
    // as the security mode does, so changing the config's defaults has no effect on them.
    config.device.inputLength = static_cast<std::size_t>(setting(spec, "input-length", 65));
    config.device.outputLength = static_cast<std::size_t>(setting(spec, "output-length", 1025));
    return std::make_unique<RomHidModel>(config);
}

// A HID recovery chip: chip=1|2 its kind, input-length=N and output-length=N its report lengths
// (the id byte included), security=N the security configuration its loader answers.
std::unique_ptr<UsbDeviceModel> hidRecovery(const ModelSpec& spec) {
    HidRecoveryDevice::Config config;
    // Anything but 2, an unset 0 included, gives kind 1.
    config.chipKind = spec.chipType == 2 ? 2 : 1;
    // The key allows 2 to 65535, so the value fits the 16-bit field.
    config.inputLength =
        static_cast<std::uint16_t>(setting(spec, "input-length", config.inputLength));
    config.outputLength =
        static_cast<std::uint16_t>(setting(spec, "output-length", config.outputLength));
    config.securityConfig = static_cast<DWORD>(setting(spec, "security", config.securityConfig));
    return std::make_unique<HidRecoveryDevice>(config);
}

std::unique_ptr<UsbDeviceModel> finished(const ModelSpec& spec) {
    // Each id falls back separately: a section that gives only vid keeps the standard product id.
    return std::make_unique<FinishedDevice>(spec.vendorId.value_or(usbids::finished.vendorId),
                                            spec.productId.value_or(usbids::finished.productId));
}

const ModelKey vid{"vid", 0, 0xFFFF, "a 16-bit number"};
const ModelKey pid{"pid", 0, 0xFFFF, "a 16-bit number"};
// The range alone would let 5 through; the two choices narrow it, so takes(5) is false.
const ModelKey romSecurity{
    "security", 0, 0xFFFFFFFF, "0x12343412 or 0x56787856", {0x12343412, 0x56787856}};
// Report lengths with the id byte; too short ones are allowed, for the tool's checks.
const ModelKey inputLength{"input-length", 2, 0xFFFF, "2..65535"};
const ModelKey outputLength{"output-length", 2, 0xFFFF, "2..65535"};

}  // namespace

// Both bounds are inclusive, and an empty choice list means the range alone decides.
bool ModelKey::takes(long long value) const {
    if (value < minimum || value > maximum)
        return false;
    return choices.empty() || std::find(choices.begin(), choices.end(), value) != choices.end();
}

// Returns a pointer into `keys`, good only while that list is unchanged, or null for a name the
// model doesn't take.
const ModelKey* ModelKind::key(const std::string& name) const {
    const auto it =
        std::find_if(keys.begin(), keys.end(), [&](const ModelKey& k) { return name == k.name; });
    return it == keys.end() ? nullptr : &*it;
}

const std::map<std::string, ModelKind>& modelKinds() {
    // Built once, at the first call, and shared by reference from then on. The map sorts by name,
    // which is also the order modelHelp prints.
    static const std::map<std::string, ModelKind> kinds = {
        {"rom-bulk",
         {romBulk,
          {{"chip", 1, 8, "1..8"},
           romSecurity,
           {"packet-size", 0, 0xFF, "0..255"},
           {"flash-kb", 1, 0x3FFFFF, "1..4194303"},
           vid,
           pid},
          "a chip's ROM boot loader on the bulk-pipe driver (chip 8 unless told)"}},
        {"rom-hid",
         {romHid,
          {{"chip", 1, 4, "1..4"}, romSecurity, inputLength, outputLength, vid, pid},
          "the same ROM speaking HID reports (chip 1 unless told)"}},
        {"updater",
         {[](const ModelSpec&) { return std::make_unique<UpdaterModel>(); },
          {},
          "the chip running the updater: a USB disk with a volume and the update transport",
          "rom-bulk"}},
        {"recovery",
         {[](const ModelSpec&) { return std::make_unique<RecoverySink>(); },
          {},
          "a chip in recovery mode behind the recovery driver"}},
        {"hid-recovery",
         {hidRecovery,
          {{"chip", 1, 2, "1 or 2"},
           inputLength,
           outputLength,
           {"security", 0, 0xFFFFFFFF, "0..0xFFFFFFFF"}},
          "a chip's recovery boot loader as a HID device, and the programming image it starts"}},
        {"finished", {finished, {vid, pid}, "the product running its own firmware"}},
    };
    return kinds;
}

std::string modelHelp() {
    std::string help;
    for (const auto& [name, kind] : modelKinds()) {
        help += "    model=" + name + ": " + kind.what + "\n";
        // The keys, a few to a line.
        std::string line = "        keys:";
        for (const auto& key : kind.keys) {
            const std::string entry = " " + std::string(key.name) + " (" + key.values + ")";
            // For rom-bulk the line holds 82 characters after packet-size; the 22 of flash-kb
            // would make 104, so the line is flushed first and flash-kb opens the next one.
            if (line.size() + entry.size() > 96) {
                help += line + "\n";
                line = "             ";
            }
            line += entry;
        }
        // The loop writes a line out only when the next entry overflows it, so the last one is
        // still waiting here.
        help += (kind.keys.empty() ? line + " none" : line) + "\n";
    }
    return help;
}

}  // namespace sim::usb
