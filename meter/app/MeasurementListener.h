#pragma once
// What the measurement statistics tell the screens. The events carry no values: the current
// screen reads what it shows back through the mediator.

class MeasurementListener {
public:
    virtual void newReading() = 0;
    virtual void newDisplayReading() = 0;
    virtual void frequencyChanged() = 0;
    virtual void energyReadyChanged() = 0;
    virtual void newPositionReading() = 0;
    virtual void newPulse() = 0;
    virtual void measurementSettingsChanged() = 0;

protected:
    ~MeasurementListener() = default;
};
