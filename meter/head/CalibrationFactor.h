#pragma once
// The factor of one calibration procedure of the attached head, as the calibration screens read
// and change it. The value shown is the one the head last reported; a new factor shows once the
// head has answered the write. The objects belong to the measurement manager and are never deleted
// through these interfaces. Main thread only.

class CalibrationFactor {
public:
    virtual double value() const = 0;
    // Sends the factor in the head's units of 1/10000, rounded; a factor outside 0.0002 to 2.0
    // (the response factor: 0.0001 to 2.0) is sent as 1.0. With `save` the head keeps it. The
    // screens bound their input; the result is always true.
    virtual bool set(double factor, bool save) = 0;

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
