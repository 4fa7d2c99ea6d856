#include <array>
#include <string>

#include "board/Bsp.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/system/SystemScreens.h"
#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Format.h"

namespace {

using platform::kernel::formatW;

constexpr std::array<const wchar_t*, 8> fastChannelNames{
    L"Slow Input", L"Fast Channel", L"+2.5V", L"+5V", L"+6.5V", L"+15V", L"-6.5V", L"-2.5V"};
const std::array<std::wstring, 8>& muxNames() {
    static const std::array<std::wstring, 8> names{L"VDD5V Current", L"Charger Input voltage", L"Batt Current",
                                                   L"Usb0 Voltage",  L"Usb1 Voltage",          L"AM Voltage",
                                                   L"Batt Voltage",  L"VDD5V Voltage"};
    return names;
}

// The head's A/D channel of a fast-channel selection.
int adChannel(int selection) { return selection <= 1 ? selection : selection + 8; }

constexpr DWORD firstBoardChannel = 8;

}  // namespace

UiManagerDiagnosticScreenState::UiManagerDiagnosticScreenState(UiManager& manager)
    : State(manager, UiManager::diagnostic), m_sampleTimer(*manager.out()) {}

UiManagerDiagnosticScreenState::~UiManagerDiagnosticScreenState() { m_sampleTimer.stop(); }

wchar_t UiManagerDiagnosticScreenState::relayCharacter(const std::string& text, const char* label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos || at + 2 >= text.size()) {
        return L'?';
    }
    return static_cast<wchar_t>(static_cast<unsigned char>(text[at + 2]));
}

void UiManagerDiagnosticScreenState::show() {
    using Ui::ScreenParamValue;
    const HrrlReply relay = m_out->hrrlReply();
    DWORD major = 0;
    DWORD minor = 0;
    BSP_GetBSPVersion(&major, &minor);
    const int hardware = BSP_GetHardwareVersion();
    const int eeprom = ParameterStore::getInt(ParameterId::pcbRevision, 0);
    m_slowChannel = relay.registerValue;
    m_fastChannel = 1;
    m_muxChannel = 0;

    Params params{
        ScreenParamValue::fromString(ScreenKey::Placeholder, L"0.0000000e-88"),
        ScreenParamValue::fromString(ScreenKey::Version1, formatW(L"H/W  PCB: %d", hardware)),
        ScreenParamValue::fromString(ScreenKey::Version2, formatW(L"EE: %d", eeprom)),
        ScreenParamValue::fromString(ScreenKey::Version3, formatW(L"Relay A: %c", relayCharacter(relay.text, "A="))),
        ScreenParamValue::fromString(ScreenKey::Version4, formatW(L"Relay B: %c", relayCharacter(relay.text, "B="))),
        ScreenParamValue::fromString(ScreenKey::Version5, formatW(L"BSP: %d.%d", static_cast<int>(major),
                                                                  static_cast<int>(minor))),
        ScreenParamValue::fromString(ScreenKey::Version6, formatW(L"Analog: %d.%02d", relay.headLinkVersion / 100,
                                                                  relay.headLinkVersion % 100)),
        ScreenParamValue::fromString(ScreenKey::SlowValue, L"15"),
        ScreenParamValue::fromString(ScreenKey::FastValue, fastChannelNames[1]),
        ScreenParamValue::fromString(ScreenKey::MuxValue, muxNames()[0]),
    };
    const std::array<const std::wstring*, 16> slowKeys{
        &ScreenKey::Slow0Command,  &ScreenKey::Slow1Command,  &ScreenKey::Slow2Command,  &ScreenKey::Slow3Command,
        &ScreenKey::Slow4Command,  &ScreenKey::Slow5Command,  &ScreenKey::Slow6Command,  &ScreenKey::Slow7Command,
        &ScreenKey::Slow8Command,  &ScreenKey::Slow9Command,  &ScreenKey::Slow10Command, &ScreenKey::Slow11Command,
        &ScreenKey::Slow12Command, &ScreenKey::Slow13Command, &ScreenKey::Slow14Command, &ScreenKey::Slow15Command};
    for (int n = 0; n < 16; ++n) {
        params.push_back(ScreenParamValue::fromCommand(
            *slowKeys[static_cast<std::size_t>(n)], command(formatW(L"%d", n), [this, n] { selectSlowChannel(n); })));
    }
    const std::array<const std::wstring*, 8> fastKeys{
        &ScreenKey::Fast1Command, &ScreenKey::Fast2Command, &ScreenKey::Fast3Command, &ScreenKey::Fast4Command,
        &ScreenKey::Fast5Command, &ScreenKey::Fast6Command, &ScreenKey::Fast7Command, &ScreenKey::Fast8Command};
    const std::array<const std::wstring*, 8> muxKeys{
        &ScreenKey::Mux1Command, &ScreenKey::Mux2Command, &ScreenKey::Mux3Command, &ScreenKey::Mux4Command,
        &ScreenKey::Mux5Command, &ScreenKey::Mux6Command, &ScreenKey::Mux7Command, &ScreenKey::Mux8Command};
    for (int k = 0; k < 8; ++k) {
        const auto at = static_cast<std::size_t>(k);
        params.push_back(ScreenParamValue::fromCommand(
            *fastKeys[at], command(fastChannelNames[at], [this, k] { selectFastChannel(k); })));
    }
    for (int k = 0; k < 8; ++k) {
        const auto at = static_cast<std::size_t>(k);
        params.push_back(
            ScreenParamValue::fromCommand(*muxKeys[at], command(muxNames()[at], [this, k] { selectMuxChannel(k); })));
    }
    for (const std::wstring* key : {&ScreenKey::SlowCurrentValue, &ScreenKey::SlowAvgValue, &ScreenKey::FastCurrentValue,
                                    &ScreenKey::FastAvgValue, &ScreenKey::MuxCurrentValue, &ScreenKey::MuxAvgValue}) {
        params.push_back(ScreenParamValue::fromString(*key, L""));
    }
    sendScreen(Ui::diagnosticScreen, std::move(params));
    clearSums();
    m_samplesPerUpdate = 5;
    m_sampleTimer.start([this] { requestSample(); }, static_cast<std::uint32_t>(1000 / m_samplesPerUpdate), true,
                        false);
}

void UiManagerDiagnosticScreenState::exit() { m_sampleTimer.stop(); }

void UiManagerDiagnosticScreenState::clearSums() {
    m_slowSum = 0;
    m_fastSum = 0;
    m_boardSum = 0;
    m_slowAverageSum = 0;
    m_sampleCount = 0;
}

void UiManagerDiagnosticScreenState::requestSample() {
    m_out->requestDiagnostics(m_slowChannel, adChannel(m_fastChannel));
}

void UiManagerDiagnosticScreenState::newReading() {
    const DiagnosticReplies replies = m_out->diagnosticReplies();
    DWORD raw = 0;
    DWORD board = 0;
    BSP_GetAnalogVal(static_cast<DWORD>(m_muxChannel) + firstBoardChannel, &raw, &board);
    m_slowSum += replies.sr;
    m_slowAverageSum += replies.sa;
    m_fastSum += replies.ad;
    m_boardSum += static_cast<int>(board);
    if (++m_sampleCount < m_samplesPerUpdate) {
        return;
    }
    using Ui::ScreenParamValue;
    sendParams({
        ScreenParamValue::fromString(ScreenKey::SlowCurrentValue, formatW(L"%d", m_slowSum / m_samplesPerUpdate)),
        ScreenParamValue::fromString(ScreenKey::SlowAvgValue, formatW(L"%g", m_slowAverageSum / m_samplesPerUpdate)),
        ScreenParamValue::fromString(ScreenKey::FastCurrentValue, formatW(L"%d", replies.ad)),
        ScreenParamValue::fromString(ScreenKey::FastAvgValue, formatW(L"%d", m_fastSum / m_samplesPerUpdate)),
        ScreenParamValue::fromString(ScreenKey::MuxCurrentValue, formatW(L"%d", static_cast<int>(board))),
        ScreenParamValue::fromString(ScreenKey::MuxAvgValue, formatW(L"%d", m_boardSum / m_samplesPerUpdate)),
    });
    clearSums();
}

void UiManagerDiagnosticScreenState::selectSlowChannel(int channel) {
    m_slowChannel = channel;
    sendParams({Ui::ScreenParamValue::fromString(ScreenKey::SlowValue, formatW(L"%d", channel))});
}

void UiManagerDiagnosticScreenState::selectFastChannel(int selection) {
    m_fastChannel = selection;
    sendParams({Ui::ScreenParamValue::fromString(ScreenKey::FastValue,
                                                 fastChannelNames[static_cast<std::size_t>(selection)])});
}

void UiManagerDiagnosticScreenState::selectMuxChannel(int selection) {
    m_muxChannel = selection;
    sendParams({Ui::ScreenParamValue::fromString(ScreenKey::MuxValue, muxNames()[static_cast<std::size_t>(selection)])});
}
