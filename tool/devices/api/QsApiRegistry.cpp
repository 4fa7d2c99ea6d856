/*
 * Maps command names to functions that build the command. Create finds the name and passes the
 * parameter text on untouched, so each command's own constructor interprets it. A new command
 * needs its header included and one row in the table.
 */
#include "tool/devices/api/QsApiRegistry.h"

#include <map>
#include <stdexcept>

#include "tool/devices/api/HidDownloadFw.h"
#include "tool/devices/api/HidInquiry.h"
#include "tool/devices/api/HidPitcInquiry.h"
#include "tool/devices/api/HidPitcReadWrite.h"
#include "tool/devices/api/HidPlainCommand.h"
#include "tool/devices/api/HidRequestSense.h"

namespace api {

namespace {

using Factory = std::unique_ptr<QsApi> (*)(const std::wstring& parameters);

// A constructor has no address to store in a map, so each command gets a function with the common
// Factory signature.
template <class Command>
std::unique_ptr<QsApi> make(const std::wstring& parameters) {
    return std::make_unique<Command>(parameters);
}

// The commands that a command list may name (each has a constructor taking its parameter text).
const std::map<std::wstring, Factory>& table() {
    // The language guards the initialisation of a local static, so concurrent first calls still
    // build one map.
    static const std::map<std::wstring, Factory> factories = {
        {L"HidInquiry", &make<HidInquiry>},
        {L"HidDownloadFw", &make<HidDownloadFw>},
        {L"HidZovaRequestSense", &make<HidZovaRequestSense>},
        {L"HidDeviceReset", &make<HidDeviceReset>},
        {L"HidDevicePowerDown", &make<HidDevicePowerDown>},
        {L"HidTestUnitReady", &make<HidTestUnitReady>},
        {L"HidPitcRequestSense", &make<HidPitcRequestSense>},
        {L"HidPitcInquiry", &make<HidPitcInquiry>},
        {L"HidPitcRead", &make<HidPitcRead>},
        {L"HidPitcWrite", &make<HidPitcWrite>},
    };
    return factories;
}

}  // namespace

std::unique_ptr<QsApi> Create(const std::wstring& name, const std::wstring& parameters) {
    const auto& factories = table();
    auto it = factories.find(name);
    if (it == factories.end()) {
        throw std::runtime_error("Unknown API name.");
    }
    return it->second(parameters);
}

}  // namespace api
