// The host commands that the meter answers at once from its identity, clock, battery, charger,
// board pins and channels and parameter store, and those that restart, reset or switch off the
// meter or its head. None waits for the head, none needs permission, none depends on PC control.

#include <limits>
#include <string>

#include "board/Bsp.h"
#include "meter/core/DateTime.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/PowerStatus.h"
#include "meter/hostlink/PcCommsManager.h"
#include "meter/hostlink/PcReplyTexts.h"
#include "meter/hostlink/ShutDownDevice.h"

using namespace FromPcCommsModule;
namespace Reply = ToPcCommsModule;

namespace {

// The program's version in hundredths (1.41).
constexpr std::int32_t programVersion = 141;
constexpr std::int32_t siblingInstrumentType = 3;
// The head stays without supply this long in a power cycle.
constexpr std::uint32_t headPowerCycleOffMs = 100;
// Analog channels the host numbers 0 to 7 are the board's channels from 8 on.
constexpr DWORD hostAnalogChannelBase = 8;
constexpr DWORD gpioPinsPerBank = 32;

int instrumentType() {
    return ParameterStore::getInt(ParameterId::hardwareType, 0);
}

std::wstring versionPrefix() {
    return instrumentType() == siblingInstrumentType ? L"KQ" : L"VX";
}

DWORD gpioPin(std::int32_t bank, std::int32_t pin) {
    return static_cast<DWORD>(bank) * gpioPinsPerBank + static_cast<DWORD>(pin);
}

std::int32_t gpioLevel(DWORD pin) {
    BOOL level = FALSE;
    BSP_GetGpioLevel(pin, &level);
    return level ? 1 : 0;
}

struct AnalogValues {
    DWORD raw = 0;
    DWORD value = 0;
};

AnalogValues analogValues(std::int32_t hostChannel) {
    AnalogValues values;
    BSP_GetAnalogVal(static_cast<DWORD>(hostChannel) + hostAnalogChannelBase, &values.raw,
                     &values.value);
    return values;
}

}  // namespace

void shutDownDevice() {
    BSP_ShutDownDevice();
}

void PcCommsManager::handle(const VeCommand& command) {
    sendNew<Reply::VeResponse>(command.source, versionPrefix(), programVersion);
}

void PcCommsManager::handle(const VfCommand& command) {
    sendNew<Reply::VfResponse>(command.source, versionPrefix(), programVersion, 0);
}

void PcCommsManager::handle(const VbCommand& command) {
    DWORD major = 0;
    DWORD minor = 0;
    BSP_GetBSPVersion(&major, &minor);
    sendNew<Reply::VbResponse>(command.source, static_cast<std::int32_t>(major * 100 + minor));
}

void PcCommsManager::handle(const IiCommand& command) {
    const std::wstring identifier = instrumentType() != 0 ? L"VLTX" : L"XXXX";
    const auto serial =
        static_cast<std::uint32_t>(ParameterStore::getInt(ParameterId::serialNumber, 0));
    sendNew<Reply::IiResponse>(command.source, identifier, serial,
                               ParameterStore::getString(ParameterId::instrumentName, L""));
}

void PcCommsManager::handle(const HwCommand& command) {
    const std::uint32_t value =
        command.value == 1
            ? BSP_GetHardwareVersion()
            : static_cast<std::uint32_t>(ParameterStore::getInt(ParameterId::pcbRevision, 0));
    sendNew<Reply::HwResponse>(command.source, value);
}

void PcCommsManager::handle(const WsCommand& command) {
    // The store's load takes 0 (no serial) or a serial of the instrument's range and reads any
    // other as 0: such a number is refused here, not taken and then lost at the next start.
    const auto serial = static_cast<int>(command.value);
    if (command.value > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        ParameterStore::validInt(ParameterId::serialNumber, serial) != serial) {
        reply(command.source, PcReplyTexts::paramError);
        return;
    }
    ParameterStore::setInt(ParameterId::serialNumber, serial, true);
    sendNew<Reply::WsResponse>(command.source);
}

void PcCommsManager::handle(const HpCommand& command) {
    sendNew<Reply::HpResponse>(command.source);
}

void PcCommsManager::handle(const AeCommand& command) {
    sendNew<Reply::AeResponse>(command.source);
}

void PcCommsManager::handle(const GeCommand& command) {
    sendNew<Reply::GeResponse>(command.source, m_out.takeHeadEventText());
}

void PcCommsManager::handle(const DeCommand& command) {
    std::wstring folder;
    sendNew<Reply::DeResponse>(command.source, std::string(m_out.logFolder(folder) ? "1" : "0"));
}

void PcCommsManager::handle(const BvCommand& command) {
    sendNew<Reply::BvResponse>(command.source, m_out.batteryValue());
}

void PcCommsManager::handle(const BsCommand& command) {
    // A battery status reply never carries "no battery": the host reads "nothing known yet".
    std::int32_t status = m_out.batteryLevelIndex();
    if (status == powerNoBattery) {
        status = powerStatusUnknown;
    }
    sendNew<Reply::BsResponse>(command.source, status);
}

void PcCommsManager::handle(const RcCommand& command) {
    if (command.value < 0) {
        sendNew<Reply::RcResponse>(command.source, m_out.isChargerDisabled() ? 1 : 0);
        return;
    }
    m_out.setChargerDisabled(command.value == 1);
    sendNew<Reply::RcResponse>(command.source, -1);
}

void PcCommsManager::handle(const AdCommand& command) {
    sendNew<Reply::AdResponse>(command.source,
                               static_cast<std::int32_t>(analogValues(command.value).raw));
}

void PcCommsManager::handle(const CvCommand& command) {
    sendNew<Reply::CvResponse>(command.source,
                               static_cast<std::int32_t>(analogValues(command.value).value));
}

void PcCommsManager::handle(const HrprCommand& command) {
    sendNew<Reply::HrprResponse>(command.source, gpioLevel(gpioPin(command.first, command.second)));
}

void PcCommsManager::handle(const HrpwCommand& command) {
    const DWORD pin = gpioPin(command.first, command.second);
    BSP_SetGpioLevel(pin, command.flag == 1 ? TRUE : FALSE);
    // The host learns what the pin reads after the write, which need not be what it asked for.
    sendNew<Reply::HrpwResponse>(command.source, gpioLevel(pin));
}

void PcCommsManager::handle(const QtCommand& command) {
    sendNew<Reply::QtResponse>(command.source, DateTime::now().time());
}

void PcCommsManager::handle(const QdCommand& command) {
    sendNew<Reply::QdResponse>(command.source, DateTime::now().date());
}

void PcCommsManager::handle(const CtCommand& command) {
    setClock(DateTime(DateTime::now().date(), command.time));
    sendNew<Reply::CtResponse>(command.source);
}

void PcCommsManager::handle(const CdCommand& command) {
    setClockDate(command.date);
    sendNew<Reply::CdResponse>(command.source);
}

void PcCommsManager::handle(const ReCommand& command) {
    // The answer goes first: after the action there may be nobody left to send it.
    sendNew<Reply::ReResponse>(command.source);
    switch (command.value) {
        case 2:
            BSP_ResetSoftware();
            break;
        case 1:
            m_out.restartHead();
            break;
        default:
            m_out.restartApplication();
            break;
    }
}

void PcCommsManager::handle(const SdCommand& command) {
    sendNew<Reply::SdResponse>(command.source);
    // A later "SD" starts the delay again; further commands meanwhile do not stop it.
    m_shutdownTimer.start(&shutDownDevice, command.value, false, false);
}

void PcCommsManager::handle(const MzCommand& command) {
    switch (command.action) {
        case 0:
            m_out.setHeadPower(false);
            break;
        case 1:
            m_out.setHeadPower(true);
            break;
        default:
            m_out.setHeadPower(false);
            // Restarting the timer replaces a pending power-on: one cycle ends in one power-on.
            m_powerCycleTimer.start([this] { m_out.setHeadPower(true); }, headPowerCycleOffMs,
                                    false, false);
            break;
    }
    sendNew<Reply::MzResponse>(command.source);
}
