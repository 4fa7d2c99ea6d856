#pragma once
// The statistics of a running measurement (Brain::Calculations). Brain keeps one while a
// measurement runs on a power head and hands it every reading: it applies the user's math
// functions, keeps the moving average and the running statistics, the last beam position and the
// last pulse, follows the pulse frequency or the energy-ready state, chooses the automatic display
// scale, and tells the screens on its timers (or at every reading) that there is something new.
// It takes the user's functions from the parameter store when it is built and stores them back
// when it goes. A head that has sent nothing for a second is silent: the last reading is then no
// longer what the head measures, and the screens read none until the head sends again. Main
// thread only.

#include <boost/blank.hpp>
#include <boost/variant.hpp>
#include <cstdint>
#include <optional>

#include "meter/app/MeasurementListener.h"
#include "meter/core/MillisecondClock.h"
#include "meter/core/TimerInterface.h"
#include "meter/head/AmManager.h"
#include "meter/head/HeadPulse.h"
#include "meter/head/HeadSample.h"
#include "meter/statistics/CalculationFunction.h"
#include "meter/statistics/PositionReading.h"

class BrainCalculations {
public:
    // Reading kind 2: the pulse frequency, not-a-number until a reading gave one.
    struct FrequencyInfo {
        double value;
        // A reading arrived since the last refresh.
        bool pending = false;
        // Microseconds of the last refresh that saw a reading.
        std::uint64_t time = 0;
    };
    // Reading kind 0: the head is waiting for the next pulse.
    struct EnergyReadyInfo {
        bool ready = false;
    };

    // `head` must be a power head.
    BrainCalculations(AmManager& head, TimerInterface& timers, MeasurementListener& screens,
                      bool statisticsEnabled);
    ~BrainCalculations();
    BrainCalculations(const BrainCalculations&) = delete;
    BrainCalculations& operator=(const BrainCalculations&) = delete;

    void newReading(const HeadReading& reading);
    void newSample(const HeadSample& sample);
    void newPulse(const HeadPulse& pulse);
    // The head's range changed: the average restarts and a head offset beyond the new full scale
    // is dropped.
    void rangeChanged();

    CalculationFunction& function() { return m_function; }
    const CalculationFunction& function() const { return m_function; }

    // Reading records of a range's full scale (channelValue) and of it through the functions
    // (value).
    HeadReading currentRangeScale() const;
    HeadReading baseRangeScale() const;
    HeadReading lastRangeScale() const;
    // 1 dBm, 2 exposure modes, 4 normalized, 5 density, 3 scale factor, else 0; `calculations`
    // null while no measurement runs.
    static std::int32_t activeMathFunction(const AmManager& head,
                                           const BrainCalculations* calculations);
    HeadReading currentReading() const;
    // A reading of this measurement with status 1 where it lies above the range, as
    // currentReading marks the latest.
    HeadReading rangeChecked(HeadReading reading) const;
    HeadReading averagedReading() const;
    double frequency() const;
    bool isEnergyReady() const;
    PositionReading lastPosition() const { return m_position; }
    HeadPulse lastPulse() const { return m_pulse; }
    bool isAverageAvailable() const;
    bool isOffsetAvailable() const;
    bool isNormalizeAvailable() const;
    bool isDensityAvailable() const;

    // The user's functions; those that change what is shown refresh the screens at once.
    void zeroFromReading();
    void clearHeadOffset();
    void setOffset(double value);
    void setOffsetFromReading();
    void clearOffset();
    void setScaleFactor(double value);
    void setNormalizeReference(double value);
    void setNormalizeFromReading();
    void clearNormalize();
    void setDensity(const DensitySetting& setting);
    void setDbmReference(double value);
    void setDbmFromReading();
    void clearDbm();

    // The timers' work, also run at every reading of reading kind 0.
    void refresh();
    void updateDisplay();

private:
    using PulseState = boost::variant<boost::blank, FrequencyInfo, EnergyReadyInfo>;

    void processReading(const HeadReading& reading);
    void refreshAll();
    // Once a second of silence has passed, the screens are told that there is no reading.
    void watchSilence();
    HeadReading noReading() const;
    void loadSettings();
    void storeSettings();
    void engageDisplayExponent();
    void updateDisplayExponent(double value);
    double currentRangeFullScale() const;
    HeadReading rangeScale(double fullScale) const;
    int mode() const { return m_head.measuringMode(); }
    bool dbmRange() const { return m_head.isRangeNumberMinus2(); }

    AmManager& m_head;
    MeasurementListener& m_screens;
    CalculationFunction m_function;
    PositionReading m_position;
    HeadPulse m_pulse;
    PulseState m_pulseState;
    MillisecondClock m_clock;
    Timer m_refreshTimer;
    Timer m_displayTimer;
    Timer m_silenceTimer;
    // A line came from the head since the silence watch last looked; when it last saw one.
    bool m_heard = false;
    std::uint64_t m_lastHeardMs = 0;
    bool m_silent = false;
    // No reading has reached the screens since the measurement began or the head fell silent.
    bool m_nothingShown = true;
    bool m_refreshEveryReading = false;
    bool m_settingsChanged = false;
    // The automatic display scale: full scale 3 x 10^n.
    std::optional<int> m_displayExponent;
};
