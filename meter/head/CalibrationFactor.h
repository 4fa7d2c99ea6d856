#pragma once
// The factor of one calibration procedure of the attached head, as the calibration screens read
// and change it. The value shown is the one the head last reported; a new factor shows once the
// head has answered the write. The objects belong to the measurement manager and are never deleted
// through these interfaces. Main thread only.

#include <algorithm>
#include <cmath>

// The factors the head takes of one kind: whole units of 1/10000 from `lowest` to 20000 (2.0).
struct FactorRange {
    static constexpr double unitsPerFactor = 10000.0;
    static constexpr double highest = 20000.0;
    double lowest;

    // The factor in whole units, to the nearest: the screens make a factor from four shown
    // decimals, and binary fractions land a hair off (0.0010 + 1 is 1.000999...).
    static double unitsOf(double factor) { return std::round(factor * unitsPerFactor); }
    bool takes(double units) const { return units >= lowest && units <= highest; }
    // The factor the head takes that lies nearest to `factor`; not-a-number stays as it is.
    double nearest(double factor) const {
        return std::clamp(unitsOf(factor), lowest, highest) / unitsPerFactor;
    }
};

class CalibrationFactor {
public:
    virtual double value() const = 0;
    // Sends the factor in the head's units of 1/10000, rounded; a factor outside range() is sent
    // as 1.0. With `save` the head keeps it. The screens bound their input; the result is always
    // true.
    virtual bool set(double factor, bool save) = 0;
    // 0.0002 to 2.0; the response factor 0.0001 to 2.0.
    virtual FactorRange range() const = 0;

protected:
    ~CalibrationFactor() = default;
};

// The thermopile's overall factor, which also carries the sensor's sensitivity.
class ThermoCalibrationFactor : public CalibrationFactor {
public:
    // The fourth value of the head's last CQ reply; NaN before the first.
    virtual double fourthValue() const = 0;

protected:
    ~ThermoCalibrationFactor() = default;
};
