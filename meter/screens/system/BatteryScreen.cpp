/*
 * Brings the battery to a charge of 40 to 49 percent and then shuts the device down, telling the
 * user when to connect or disconnect the charger. A periodic timer drives update(), which first
 * fills a window of samples and then picks the phase from the averaged voltage, the charger
 * connection and the phase before. The samples, both countdowns and the phase carry over from tick
 * to tick; restart() resets them except for the phase.
 */
#include <algorithm>
#include <array>

#include "meter/screens/CountedText.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/ScreenTexts.h"
#include "meter/screens/system/SystemScreens.h"
#include "meter/ui/ScreenNames.h"

namespace {

// Battery voltages in mV at 0, 5, … 100 percent.
constexpr std::array<int, 21> batteryPercentTable{3308, 3435, 3485, 3559, 3615, 3653, 3678,
                                                  3693, 3702, 3712, 3730, 3755, 3791, 3826,
                                                  3857, 3892, 3931, 3969, 4012, 4060, 4128};

constexpr UINT percentText = 10009;
constexpr CountedText shutdownText{10010, 10690, 10010};
constexpr UINT chargerConnectedText = 10015;
constexpr UINT chargerDisconnectedText = 10016;
constexpr UINT chargingText = 10017;
constexpr UINT connectChargerText = 10071;
constexpr UINT disconnectChargerText = 10072;
constexpr CountedText waitText{10073, 10691, 10073};
constexpr UINT runDownText = 10106;

constexpr std::size_t sampleCount = 10;
constexpr int chargeSeconds = 600;
constexpr int chargePauseSeconds = 10;
constexpr int shutdownSeconds = 60;

enum Phase { collecting = 0, charging = 1, connectCharger = 2, runningDown = 3, disconnectCharger = 4, shuttingDown = 5 };

}  // namespace

UiManagerBatteryScreenState::UiManagerBatteryScreenState(UiManager& manager)
    : State(manager, UiManager::battery), m_sampleTimer(*manager.out()) {}

// The timer's callback captures this, so it must not run on after the object is gone.
UiManagerBatteryScreenState::~UiManagerBatteryScreenState() { m_sampleTimer.stop(); }

int UiManagerBatteryScreenState::batteryPercent(int millivolts) {
    // This counts the entries at or below the reading: 3700 mV has eight, giving 8 * 5 - 5 = 35
    // percent. The result moves in steps of 5, and the clamp turns the -5 of a reading below 3308
    // mV into 0.
    const auto notGreater = std::upper_bound(batteryPercentTable.begin(), batteryPercentTable.end(), millivolts);
    const int entries = static_cast<int>(notGreater - batteryPercentTable.begin());
    return std::clamp(entries * 5 - 5, 0, 100);
}

void UiManagerBatteryScreenState::show() {
    sendScreen(Ui::batteryScreen, {});
    m_sampleTimer.start([this] { update(); }, 1000, true, false);
}

// The phases switch the charger off and on, so leaving the screen enables it again whatever phase
// was reached.
void UiManagerBatteryScreenState::exit() { m_out->setChargerDisabled(false); }

void UiManagerBatteryScreenState::restart(Params& params) {
    m_samples.clear();
    m_sampleSum = 0;
    m_shutdownCountdown = shutdownSeconds;
    m_chargeCountdown = chargeSeconds;
    // The new samples are taken with the charger off; the collecting branch of update() does not
    // switch it on again.
    m_out->setChargerDisabled(true);
    params.push_back(Ui::ScreenParamValue::fromString(ScreenKey::BatteryPercent, L""));
    params.push_back(Ui::ScreenParamValue::fromString(ScreenKey::Instructions,
                                                      waitText.format(std::to_wstring(sampleCount))));
}

void UiManagerBatteryScreenState::update() {
    using Ui::ScreenParamValue;
    Params params;
    const int level = m_out->batteryValue();
    const bool wasConnected = m_chargerConnected;
    m_chargerConnected = m_out->isExternalPowerConnected();
    params.push_back(ScreenParamValue::fromString(
        ScreenKey::ChargerStatus,
        StringManager::loadString(m_chargerConnected ? chargerConnectedText : chargerDisconnectedText)));

    // The two phases left out ask the user to plug or unplug the charger. That change is the
    // expected answer and goes on with the samples at hand, while in the other phases a change
    // starts the measurement afresh.
    const bool restartsOnChange = m_phase == collecting || m_phase == charging || m_phase == runningDown ||
                                  m_phase == shuttingDown;
    if (m_chargerConnected != wasConnected && restartsOnChange) {
        restart(params);
    } else if (m_samples.size() < sampleCount) {
        m_phase = collecting;
        m_samples.push_back(level);
        m_sampleSum += level;
        params.push_back(ScreenParamValue::fromString(ScreenKey::BatteryPercent, L""));
        params.push_back(ScreenParamValue::fromString(
            ScreenKey::Instructions,
            waitText.format(std::to_wstring(sampleCount - m_samples.size()))));
    } else {
        // While the board marks the battery reading unusable, the average stays where it was.
        if (m_out->isChargerDisabled()) {
            m_sampleSum += level - m_samples.front();
            m_samples.push_back(level);
        }
        const int average = m_sampleSum / static_cast<int>(sampleCount);
        m_percent = batteryPercent(average);
        params.push_back(ScreenParamValue::fromString(ScreenKey::BatteryPercent,
                                                      ScreenTexts::format(percentText, m_percent, average)));
        std::wstring instructions;
        if (!m_chargerConnected) {
            // Percentages are multiples of 5, so the range means 40 or 45, that is 3702 to 3729
            // mV. Once the countdown runs, the phase keeps it going even if the average sinks
            // below 40.
            if (m_phase == shuttingDown || (m_percent > 39 && m_percent < 50)) {
                m_out->setChargerDisabled(true);
                // Tested before the decrement: after a restart the first tick of the countdown
                // shows 60 and the 61st finds 0. The count then goes negative, so the call is not
                // repeated.
                if (m_shutdownCountdown == 0) {
                    m_out->shutDownDevice();
                }
                instructions = shutdownText.format(std::to_wstring(m_shutdownCountdown));
                --m_shutdownCountdown;
                m_phase = shuttingDown;
            } else if (m_percent < 50) {
                m_out->setChargerDisabled(false);
                instructions = StringManager::loadString(connectChargerText);
                m_phase = connectCharger;
            } else {
                m_out->setChargerDisabled(true);
                m_phase = runningDown;
                instructions = ScreenTexts::format(runDownText, 50);
            }
        } else if (m_percent < 41) {
            m_phase = charging;
            // During the pause between two charging cycles the text stays at 0:00.
            const int shown = std::max(m_chargeCountdown, 0);
            instructions = ScreenTexts::format(chargingText, shown / 60, shown % 60);
            --m_chargeCountdown;
            // The charger goes off when the countdown reaches 0 and stays off down to -9; the step
            // to -10 starts the next cycle at 600. This pause of ten ticks is as long as the
            // sample window, so the average can be renewed within it.
            if (m_chargeCountdown < -(chargePauseSeconds - 1)) {
                m_chargeCountdown = chargeSeconds;
                m_out->setChargerDisabled(false);
            } else if (m_chargeCountdown < 1) {
                m_out->setChargerDisabled(true);
            } else {
                m_out->setChargerDisabled(false);
            }
        } else {
            m_out->setChargerDisabled(true);
            m_phase = disconnectCharger;
            instructions = StringManager::loadString(disconnectChargerText);
        }
        params.push_back(ScreenParamValue::fromString(ScreenKey::Instructions, instructions));
    }
    sendParams(std::move(params));
}
