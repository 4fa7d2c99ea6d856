#pragma once
// Battery and charger handling on the main thread. Every two seconds it turns the board's battery
// value into the level the screens show: five steps on the battery, smoothed by a moving average
// of the last 30 values and held by a hysteresis against flicker between two steps; two states on
// external power. A change of level is reported through the out interface. It also passes the
// charger switch and the raw battery values through to the screens and the host.

#include <boost/circular_buffer.hpp>
#include <cstdint>

#include "board/Bsp.h"
#include "meter/core/PowerManagerOutInterface.h"

class PowerManager {
public:
    static constexpr std::int32_t noLevel = -1;
    static constexpr std::int32_t externalPowerLevel = 6;
    static constexpr std::int32_t chargingLevel = 7;

    // Switches the charger on and starts the evaluation timer.
    explicit PowerManager(PowerManagerOutInterface* out);
    ~PowerManager() = default;
    PowerManager(const PowerManager&) = delete;
    PowerManager& operator=(const PowerManager&) = delete;

    void evaluate();

    // -1 before the first evaluation; 1 (empty) to 5 (full) on the battery; 6 on external power,
    // 7 while it charges.
    std::int32_t levelIndex() const { return m_level; }
    // The board's battery value now, not averaged.
    std::int32_t batteryValue() const;
    bool isExternalPowerConnected() const;
    bool isChargerDisabled() const;
    void setChargerDisabled(bool disabled);
    void shutDownDevice();

private:
    static BSP_BATT_INFO readBatteryInfo();
    static bool onExternalPower(const BSP_BATT_INFO& info);
    void addSample(std::int32_t value);
    std::int32_t batteryLevel(std::int32_t previous) const;

    PowerManagerOutInterface* m_out;
    std::int32_t m_level = noLevel;
    boost::circular_buffer<std::int32_t> m_samples;
    std::int32_t m_sum = 0;
    // Last, so that it stops before the rest goes.
    Timer m_timer;
};
