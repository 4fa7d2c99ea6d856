#pragma once
// What the measurement statistics tell the screens. The events carry no values: the current
// screen reads what it shows back through the mediator.

class MeasurementListener {
public:
    // One reading reached the statistics. The screens are refreshed on timers, and many readings
    // may come between two refreshes: what must see every one of them (the needle's persistence)
    // looks here.
    virtual void readingArrived() = 0;
    // Time to show the last reading again (a graphic refresh).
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
