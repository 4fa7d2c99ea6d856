#pragma once
// How the measurement manager reports the head to the mediator. Every operation is called on the
// main thread, from inside AmManager::processMessage or an AmManager operation.

#include <cstdint>
#include <string>

#include "meter/core/TimerInterface.h"
#include "meter/head/HeadPulse.h"
#include "meter/head/HeadReading.h"
#include "meter/head/HeadSample.h"

class AmManagerEventInterface : public virtual TimerInterface {
public:
    // The head needs an upgrade that failed three times; nothing more is sent to it.
    virtual void firmwareError() = 0;
    // An upgrade of the head's firmware has started; the head is identified once it ends.
    virtual void firmwareUpgradeStarted() = 0;
    // A new publication of AmManager::headSettings and AmManager::calibrationFactors.
    virtual void headSettingsChanged() = 0;
    // The A/D reply of AmManager::requestDiagnostics arrived: AmManager::diagnosticReplies holds
    // the set.
    virtual void diagnosticValuesReceived() = 0;
    virtual void newPulse(const HeadPulse& pulse) = 0;
    virtual void newSample(const HeadSample& sample) = 0;
    virtual void newReading(const HeadReading& reading) = 0;
    // Another sensor was plugged in, or an upgrade completed: nothing is sent to the head until
    // AmManager::restartHead.
    virtual void sensorChanged() = 0;
    virtual void filterChanged() = 0;
    // The head changed its range by itself; AmManager holds the new one.
    virtual void rangeChanged() = 0;
    // The head's answer to host text relayed through SendPcMessageToAnalogModule, for `port`.
    virtual void passThroughReply(const std::string& text, std::int32_t port) = 0;
    // One line of the head's stream (with its line end, as the head wrote it) while the host has
    // control of it or reads it continuously.
    virtual void streamToHost(const std::string& text) = 0;
    // Relayed host text that the head did not answer.
    virtual void passThroughFailure(std::int32_t port) = 0;
    // The head did not take a factor it was told to keep (AmManager::CalibrationFactor::set with
    // `save`): the commands went unanswered or were refused, and the head holds the factor it held.
    virtual void factorNotSaved() = 0;
    // A text for the start-up screen (a wavelength the head refused, for instance).
    virtual void initializationMessage(const std::wstring& text) = 0;

protected:
    ~AmManagerEventInterface() = default;
};
