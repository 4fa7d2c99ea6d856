#pragma once
// The measurement manager's setting and factor objects. Private to meter/head: the screens reach
// them only through the Setting, MeasuringModeSetting, RangeSetting and CalibrationFactor
// interfaces.
//
// Every setting kind comes twice: the collecting object, which the head's replies fill, and the
// published object, which the screens see. Publication copies the collected values over, so a
// published object changes only when the head's settings are published again. Selecting sends a
// command and changes nothing here.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "meter/head/AmManager.h"

// A setting chosen from the head's option list; select sends Command with valueOf(index).
template <class Command, int (*valueOf)(std::int32_t)>
class AmManager::OptionSet : public SettingImpl {
public:
    explicit OptionSet(AmManager& manager) : m_manager(&manager) {}

    void fill(const DeviceCommand::SettingDescription& reply) {
        m_values = reply.options;
        m_currentIndex = reply.currentIndex;
    }
    void publishFrom(const OptionSet& collecting) {
        m_values = collecting.m_values;
        m_currentIndex = collecting.m_currentIndex;
    }
    void select(std::int32_t index) override { m_manager->sendCommand<Command>(valueOf(index)); }

private:
    AmManager* m_manager;
};

// AQ: each option is an averaging period.
class AmManager::AverageSet final
    : public OptionSet<ToAmModule::AqCommand, &AmManager::optionNumber> {
public:
    using OptionSet::OptionSet;

    void fill(const DeviceCommand::SettingDescription& reply) {
        OptionSet::fill(reply);
        m_periods = reply.periods;
    }
    void publishFrom(const AverageSet& collecting) {
        OptionSet::publishFrom(collecting);
        m_periods = collecting.m_periods;
    }
    // Milliseconds of the option in force; 0 for "NONE" or no option.
    int period() const {
        return m_currentIndex >= 0 && static_cast<std::size_t>(m_currentIndex) < m_periods.size()
                   ? m_periods[static_cast<std::size_t>(m_currentIndex)]
                   : 0;
    }

private:
    std::vector<int> m_periods;
};

// AR and WN: entry i is head range number i + offset.
class AmManager::RangeSet final : public RangeSetting {
public:
    explicit RangeSet(AmManager& manager) : m_manager(&manager) {}

    void fill(const DeviceCommand::SettingDescription& reply) {
        m_values = m_reportedValues = reply.options;
        m_currentIndex = m_reportedIndex = reply.currentIndex;
        m_offset = reply.rangeOffset;
    }
    void publishFrom(const RangeSet& collecting) {
        m_values = m_reportedValues = collecting.m_reportedValues;
        m_currentIndex = m_reportedIndex = collecting.m_reportedIndex;
        m_offset = collecting.m_offset;
    }
    void select(std::int32_t index) override {
        m_manager->sendCommand<ToAmModule::WnCommand>(index + m_offset);
    }
    std::int32_t rangeNumberOffset() const override { return -m_offset; }
    std::int32_t offset() const { return m_offset; }

private:
    std::vector<std::wstring> m_reportedValues;
    std::int32_t m_reportedIndex = 0;
    std::int32_t m_offset = 0;
    AmManager* m_manager;
};

// UT: option 0 is "Min" (the lower limit), option i the whole percent firstPercent + i - 1.
class AmManager::PyroThresh final : public SettingImpl {
public:
    explicit PyroThresh(AmManager& manager) : m_manager(&manager) {}

    void fill(const DeviceCommand::SettingDescription& reply) {
        m_values = m_reportedValues = reply.options;
        m_currentIndex = m_reportedIndex = reply.currentIndex;
        m_lowerLimit = reply.minimum;
        m_fraction = reply.fraction;
        m_firstPercent = reply.firstPercent;
    }
    void publishFrom(const PyroThresh& collecting) {
        *this = collecting;
        m_values = m_reportedValues;
        m_currentIndex = m_reportedIndex;
    }
    void select(std::int32_t index) override {
        int value = index == 0 ? m_lowerLimit : (m_firstPercent + index) * 100 - 100;
        m_fraction = value * 0.0001;
        m_manager->sendCommand<ToAmModule::UtCommand>(value);
    }

private:
    std::vector<std::wstring> m_reportedValues;
    std::int32_t m_reportedIndex = 0;
    // Hundredths of a percent.
    std::int32_t m_lowerLimit = 0;
    double m_fraction = 0.0;
    std::int32_t m_firstPercent = 0;
    AmManager* m_manager;
};

// MM: the modes the head offers; selecting sends the mode number.
class AmManager::ModeSetting final : public MeasuringModeSetting {
public:
    explicit ModeSetting(AmManager& manager) : m_manager(&manager) {}

    // The index is the current mode's place in the list, 0 when it is not listed.
    void fill(const DeviceCommand::Mm::Reply& reply) {
        m_modes = reply.modes;
        auto at = std::find(m_modes.begin(), m_modes.end(), reply.current);
        m_currentIndex = at == m_modes.end() ? 0 : static_cast<std::int32_t>(at - m_modes.begin());
    }
    void publishFrom(const ModeSetting& collecting) {
        m_modes = collecting.m_modes;
        m_currentIndex = collecting.m_currentIndex;
    }
    void selectIndex(std::int32_t index) override {
        if (index >= 0 && static_cast<std::size_t>(index) < m_modes.size()) {
            m_manager->sendCommand<ToAmModule::MmCommand>(m_modes[static_cast<std::size_t>(index)]);
        }
    }
    void selectMode(std::int32_t mode) override {
        if (std::find(m_modes.begin(), m_modes.end(), mode) != m_modes.end()) {
            m_manager->sendCommand<ToAmModule::MmCommand>(mode);
        }
    }

private:
    AmManager* m_manager;
};

template <class Kind>
struct AmManager::SettingPair {
    explicit SettingPair(AmManager& manager) : collecting(manager), published(manager) {}

    // Fills the collecting object from a reply and records it as collected.
    template <class Reply, class Slot>
    Kind& collect(const Reply& reply, Slot*& collected) {
        collecting.fill(reply);
        collected = &collecting;
        return collecting;
    }

    // Points the published slot at the published object, with the collected values, when this
    // kind was collected since the last publication.
    template <class Slot>
    void publish(Slot* collected, Slot*& slot) {
        if (collected != nullptr) {
            published.publishFrom(collecting);
            slot = &published;
        }
    }

    Kind collecting;
    Kind published;
};

struct AmManager::Settings {
    explicit Settings(AmManager& manager)
        : mode(manager),
          range(manager),
          threshold(manager),
          filter(manager),
          pulseLength(manager),
          diffuser(manager),
          pyroThreshold(manager),
          lineFrequency(manager),
          analogOutput(manager),
          average(manager) {}

    SettingPair<ModeSetting> mode;
    SettingPair<RangeSet> range;
    SettingPair<ThreshSet> threshold;
    SettingPair<FilterSet> filter;
    SettingPair<PulselenSet> pulseLength;
    SettingPair<DiffSet> diffuser;
    SettingPair<PyroThresh> pyroThreshold;
    SettingPair<LineFreqSet> lineFrequency;
    SettingPair<AnalogOutputSet> analogOutput;
    SettingPair<AverageSet> average;
};

// A factor in the head's units of 1/10000, to the nearest unit (cutting the rest off would store
// one unit less than shown); outside what the head takes it is sent as 1.0.
inline int headFactorUnits(double factor, const FactorRange& range) {
    const double units = FactorRange::unitsOf(factor);
    return range.takes(units) ? static_cast<int>(units) : 10000;
}

// A factor read from the CQ reply (kind 1 the overall factor, 2 the laser factor) and written
// with CQ of that kind.
template <class Interface, int kind>
class AmManager::CqFactor : public Interface {
public:
    explicit CqFactor(AmManager& manager) : m_manager(&manager) {}

    double value() const override {
        const DeviceCommand::Cq::Reply& values = m_manager->m_calibrationValues;
        return kind == 1 ? values.overall : values.laser.value_or(1.0);
    }
    bool set(double factor, bool save) override {
        const int units = headFactorUnits(factor, range());
        m_manager->writeFactor({"CQ " + std::to_string(kind), 'C',
                                [units] { return std::make_unique<ToAmModule::CqCommand>(kind, units); }},
                               save);
        return true;
    }
    FactorRange range() const override { return {2}; }

protected:
    AmManager* m_manager;
};

class AmManager::ThermoOverallFactor final : public CqFactor<ThermoCalibrationFactor, 1> {
public:
    using CqFactor::CqFactor;

    double fourthValue() const override {
        return m_manager->m_calibrationValues.fourth.value_or(
            std::numeric_limits<double>::quiet_NaN());
    }
};

// RQ: the thermopile's response factor, which a head may not support.
class AmManager::ResponseCalibration final : public CalibrationFactor {
public:
    explicit ResponseCalibration(AmManager& manager) : m_manager(&manager) {}

    double value() const override {
        return m_manager->m_responseFactor.value_or(std::numeric_limits<double>::quiet_NaN());
    }
    bool set(double factor, bool save) override {
        const int units = headFactorUnits(factor, range());
        m_manager->writeFactor({"RQ", 'R', [units] { return std::make_unique<ToAmModule::RqCommand>(units); }},
                               save);
        return true;
    }
    FactorRange range() const override { return {1}; }

private:
    AmManager* m_manager;
};

struct AmManager::Factors {
    explicit Factors(AmManager& manager)
        : thermoOverall(manager),
          powerWithLaser(manager),
          energy(manager),
          response(manager),
          photoOverall(manager),
          pyroOverall(manager),
          energyWithLaser(manager) {}

    ThermoOverallFactor thermoOverall;
    CqFactor<CalibrationFactor, 2> powerWithLaser;
    CqFactor<CalibrationFactor, 1> energy;
    ResponseCalibration response;
    CqFactor<CalibrationFactor, 1> photoOverall;
    CqFactor<CalibrationFactor, 1> pyroOverall;
    CqFactor<CalibrationFactor, 2> energyWithLaser;
};
