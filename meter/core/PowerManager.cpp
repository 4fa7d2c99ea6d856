#include "meter/core/PowerManager.h"

#include <array>

namespace {

constexpr std::size_t averagedValues = 30;
constexpr std::uint32_t evaluationPeriodMs = 2000;
// The external supply value above which the meter runs on it.
constexpr std::int32_t externalSupplyThreshold = 10000;
// Lower edges of levels 2 to 5 while the level falls or holds; a rising level needs this much
// more, so that noise at an edge does not make the level flicker.
constexpr std::array<std::int32_t, 4> levelEdges = {3358, 3653, 3730, 3892};
constexpr std::int32_t risingMargin = 50;

std::int32_t levelAbove(std::int32_t average, std::int32_t margin) {
    std::int32_t level = 1;
    for (std::int32_t edge : levelEdges) {
        if (edge + margin <= average) ++level;
    }
    return level;
}

}  // namespace

PowerManager::PowerManager(PowerManagerOutInterface* out)
    : m_out(out), m_samples(averagedValues), m_timer(*out) {
    BSP_EnableCharger(TRUE);
    m_timer.start([this] { evaluate(); }, evaluationPeriodMs, true, false);
}

BSP_BATT_INFO PowerManager::readBatteryInfo() {
    BSP_BATT_INFO info{};
    BSP_GetBattInfo(&info);
    return info;
}

bool PowerManager::onExternalPower(const BSP_BATT_INFO& info) {
    return info.externalSupply > externalSupplyThreshold;
}

void PowerManager::addSample(std::int32_t value) {
    if (m_samples.full()) m_sum -= m_samples.front();
    m_samples.push_back(value);
    m_sum += value;
}

std::int32_t PowerManager::batteryLevel(std::int32_t previous) const {
    const auto average = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_sum) /
                                                   static_cast<std::uint32_t>(m_samples.size()));
    const std::int32_t level = levelAbove(average, 0);
    const bool risingFromBatteryLevel = previous >= 1 && previous <= 5 && level > previous;
    return risingFromBatteryLevel ? levelAbove(average, risingMargin) : level;
}

void PowerManager::evaluate() {
    const std::int32_t previous = m_level;
    const BSP_BATT_INFO info = readBatteryInfo();
    if (onExternalPower(info)) {
        m_level = info.bCharging != 0 ? chargingLevel : externalPowerLevel;
        // The next evaluation on the battery starts a fresh average.
        m_samples.clear();
        m_sum = 0;
    } else {
        if (!m_samples.full()) {
            // The first evaluation on the battery fills the whole window at once, so the average
            // is complete from the start.
            while (!m_samples.full()) addSample(readBatteryInfo().batteryValue);
        } else {
            addSample(info.batteryValue);
        }
        m_level = batteryLevel(previous);
    }
    if (m_level != previous) {
        m_out->batteryStateChanged();
    }
}

std::int32_t PowerManager::batteryValue() const { return readBatteryInfo().batteryValue; }

bool PowerManager::isExternalPowerConnected() const { return onExternalPower(readBatteryInfo()); }

bool PowerManager::isChargerDisabled() const { return readBatteryInfo().bChargerControl == 0; }

void PowerManager::setChargerDisabled(bool disabled) { BSP_EnableCharger(disabled ? FALSE : TRUE); }

void PowerManager::shutDownDevice() { BSP_ShutDownDevice(); }
