/*
 * Shows version details and live readings of three selectable channels: a slow and a fast one of
 * the head and one of the instrument's board. A timer calls requestSample(), which asks the head
 * for the selected channels; newReading() adds up the replies together with a board reading and
 * sends the results once enough samples are in. The select methods change the channel members and
 * the displayed name, and the next request or reading picks up the choice. show() sets the
 * channels and the sample count before the timer starts, because the callbacks rely on them.
 */
#include <array>
#include <string>

#include "board/Bsp.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/ScreenTexts.h"
#include "meter/screens/system/SystemScreens.h"
#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Format.h"

namespace {

using platform::kernel::formatW;

constexpr UINT pcbText = 10655;
constexpr UINT eepromText = 10656;
constexpr UINT relayAText = 10657;
constexpr UINT relayBText = 10658;
constexpr UINT bspText = 10659;
constexpr UINT analogText = 10660;
constexpr UINT slowInputName = 10661;
constexpr UINT fastChannelName = 10662;
// The supply voltages are named by their values alone, in every language.
constexpr std::array<const wchar_t*, 6> voltageNames{L"+2.5V", L"+5V",   L"+6.5V",
                                                     L"+15V",  L"-6.5V", L"-2.5V"};
constexpr std::array<UINT, 8> muxNameIds{10663, 10664, 10665, 10666, 10667, 10668, 10669, 10670};

// The name of a fast-channel selection, 0 to 7, in the current language.
std::wstring fastChannelNameOf(int selection) {
    if (selection == 0)
        return StringManager::loadString(slowInputName);
    if (selection == 1)
        return StringManager::loadString(fastChannelName);
    // Selections 2 to 7 map to entries 0 to 5. The index is not checked, so callers must stay
    // within 0 to 7, as the button loop in show() does.
    return voltageNames[static_cast<std::size_t>(selection - 2)];
}

// The name of a board-channel selection, 0 to 7, in the current language.
std::wstring muxNameOf(int selection) {
    return StringManager::loadString(muxNameIds[static_cast<std::size_t>(selection)]);
}

// The head's A/D channel of a fast-channel selection.
int adChannel(int selection) { return selection <= 1 ? selection : selection + 8; }

// Board selections count from 0, so 0 to 7 read the analog inputs 8 to 15.
constexpr DWORD firstBoardChannel = 8;

}  // namespace

UiManagerDiagnosticScreenState::UiManagerDiagnosticScreenState(UiManager& manager)
    : State(manager, UiManager::diagnostic), m_sampleTimer(*manager.out()) {}

UiManagerDiagnosticScreenState::~UiManagerDiagnosticScreenState() { m_sampleTimer.stop(); }

// Returns the character right after a label: in "A=3 B=5" the label "B=" gives 5. The offset of 2
// ties the method to labels of two characters. A missing label, or one at the very end of the
// text, gives a question mark.
wchar_t UiManagerDiagnosticScreenState::relayCharacter(const std::string& text, const char* label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos || at + 2 >= text.size()) {
        return L'?';
    }
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a different
    // wide character.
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

    // headLinkVersion holds both parts of its version in one number: 205 is passed on as 2 and 5.
    Params params{
        ScreenParamValue::fromString(ScreenKey::Placeholder, L"0.0000000e-88"),
        ScreenParamValue::fromString(ScreenKey::Version1, ScreenTexts::format(pcbText, hardware)),
        ScreenParamValue::fromString(ScreenKey::Version2, ScreenTexts::format(eepromText, eeprom)),
        ScreenParamValue::fromString(
            ScreenKey::Version3, ScreenTexts::format(relayAText, relayCharacter(relay.text, "A="))),
        ScreenParamValue::fromString(
            ScreenKey::Version4, ScreenTexts::format(relayBText, relayCharacter(relay.text, "B="))),
        ScreenParamValue::fromString(
            ScreenKey::Version5,
            ScreenTexts::format(bspText, static_cast<int>(major), static_cast<int>(minor))),
        ScreenParamValue::fromString(ScreenKey::Version6,
                                     ScreenTexts::format(analogText, relay.headLinkVersion / 100,
                                                         relay.headLinkVersion % 100)),
        ScreenParamValue::fromString(ScreenKey::SlowValue, L"15"),
        ScreenParamValue::fromString(ScreenKey::FastValue, fastChannelNameOf(1)),
        ScreenParamValue::fromString(ScreenKey::MuxValue, muxNameOf(0)),
    };
    const std::array<const std::wstring*, 16> slowKeys{
        &ScreenKey::Slow0Command,  &ScreenKey::Slow1Command,  &ScreenKey::Slow2Command,  &ScreenKey::Slow3Command,
        &ScreenKey::Slow4Command,  &ScreenKey::Slow5Command,  &ScreenKey::Slow6Command,  &ScreenKey::Slow7Command,
        &ScreenKey::Slow8Command,  &ScreenKey::Slow9Command,  &ScreenKey::Slow10Command, &ScreenKey::Slow11Command,
        &ScreenKey::Slow12Command, &ScreenKey::Slow13Command, &ScreenKey::Slow14Command, &ScreenKey::Slow15Command};
    // The loop variable is captured by value, so each button keeps its own channel after the loop
    // has ended.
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
    // The keys count from 1 but the selections from 0: Fast1Command selects 0 and Fast8Command
    // selects 7. The board-channel loop below pairs them the same way.
    for (int k = 0; k < 8; ++k) {
        const auto at = static_cast<std::size_t>(k);
        params.push_back(ScreenParamValue::fromCommand(
            *fastKeys[at], command(fastChannelNameOf(k), [this, k] { selectFastChannel(k); })));
    }
    for (int k = 0; k < 8; ++k) {
        const auto at = static_cast<std::size_t>(k);
        params.push_back(ScreenParamValue::fromCommand(
            *muxKeys[at], command(muxNameOf(k), [this, k] { selectMuxChannel(k); })));
    }
    // The readings start empty and stay so until the first full set of samples has arrived.
    for (const std::wstring* key : {&ScreenKey::SlowCurrentValue, &ScreenKey::SlowAvgValue, &ScreenKey::FastCurrentValue,
                                    &ScreenKey::FastAvgValue, &ScreenKey::MuxCurrentValue, &ScreenKey::MuxAvgValue}) {
        params.push_back(ScreenParamValue::fromString(*key, L""));
    }
    sendScreen(Ui::diagnosticScreen, std::move(params));
    clearSums();
    // Must be set before the start below, which divides by it: 1000 / 5 gives an interval of 200,
    // so the five requests of one update span 1000.
    m_samplesPerUpdate = 5;
    m_sampleTimer.start([this] { requestSample(); }, static_cast<std::uint32_t>(1000 / m_samplesPerUpdate), true,
                        false);
}

void UiManagerDiagnosticScreenState::exit() { m_sampleTimer.stop(); }

// Starts a new set of samples. The count has to go back together with the sums: if it stayed,
// newReading() would send after each single reading and still divide by five.
void UiManagerDiagnosticScreenState::clearSums() {
    m_slowSum = 0;
    m_fastSum = 0;
    m_boardSum = 0;
    m_slowAverageSum = 0;
    m_sampleCount = 0;
}

void UiManagerDiagnosticScreenState::requestSample() {
    // Fast selections 0 and 1 pass unchanged, while the voltages, 2 to 7, become A/D channels 10
    // to 15.
    m_out->requestDiagnostics(m_slowChannel, adChannel(m_fastChannel));
}

void UiManagerDiagnosticScreenState::newReading() {
    const DiagnosticReplies replies = m_out->diagnosticReplies();
    DWORD raw = 0;
    DWORD board = 0;
    // The board value is read directly here, whereas the head's values are replies to a request.
    // All of them gain one sample per call and so share one count.
    BSP_GetAnalogVal(static_cast<DWORD>(m_muxChannel) + firstBoardChannel, &raw, &board);
    m_slowSum += replies.sr;
    m_slowAverageSum += replies.sa;
    m_fastSum += replies.ad;
    m_boardSum += static_cast<int>(board);
    if (++m_sampleCount < m_samplesPerUpdate) {
        return;
    }
    using Ui::ScreenParamValue;
    // The current values of the fast and board channels are the last sample of the set, while the
    // slow one is the mean of sr and its average the mean of sa. The means shown with %d are
    // integer divisions that drop the fraction: a sum of 13 over 5 samples shows 2.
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
    sendParams(
        {Ui::ScreenParamValue::fromString(ScreenKey::FastValue, fastChannelNameOf(selection))});
}

void UiManagerDiagnosticScreenState::selectMuxChannel(int selection) {
    m_muxChannel = selection;
    sendParams({Ui::ScreenParamValue::fromString(ScreenKey::MuxValue, muxNameOf(selection))});
}
