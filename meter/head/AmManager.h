#pragma once
// The measurement manager: the main thread's owner of everything the meter knows about its
// measuring head. Interface only for now: the head link behind it follows.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "meter/core/Date.h"
#include "meter/core/IdleEvent.h"
#include "meter/core/NumberFormatting.h"
#include "meter/head/AmManagerEventInterface.h"
#include "meter/head/CalibrationFactors.h"
#include "meter/head/DeviceCommand.h"
#include "meter/head/DiagnosticReplies.h"
#include "meter/head/HeadSettings.h"
#include "meter/head/HrrlReply.h"

class AmManager {
public:
    explicit AmManager(AmManagerEventInterface& events) : m_eventInterface(events) {}

    // Signalled while messages from the head thread wait; Brain's loop waits on it.
    HANDLE queueHandle() const { return m_idle.get(); }
    // Handles at most one message from the head thread.
    void processMessage() {}

    // Head link control.
    void restartHead() {}
    void powerOffAndOn() {}
    void setHeadPower(bool) {}
    void setPcControlMode(bool) {}
    void setDefaultStreamMode(bool) {}
    void setPcContinuousSendMode(bool) {}
    // Relays host text (port 1 USB, 2 RS232) or the upgrade's loader steps (port 0) to the head.
    void SendPcMessageToAnalogModule(const std::string&, std::int32_t) {}

    // Measurement.
    void startStream(bool) {}
    void stopStream() {}
    void exposureReset() {}
    void exposurePause() {}
    void exposureInit() {}
    void setOffset(double) {}
    void clearOffset() {}

    // Zeroing. queryZeroingStatus returns what the previous ZQ reply reported.
    void startZeroing() {}
    void abortZeroing() {}
    void saveZeroing() {}
    DeviceCommand::ZeroingStatus queryZeroingStatus() { return DeviceCommand::zeroNotStarted; }

    // Diagnostics.
    void requestDiagnostics(int, int) {}
    const DiagnosticReplies& diagnosticReplies() const { return m_diagnostics; }
    const HrrlReply& hrrlReply() const { return m_hrrlReply; }

    // Settings and factors as last published.
    const HeadSettings& headSettings() const { return m_published; }
    const CalibrationFactors& calibrationFactors() const { return m_calibrationFactors; }
    void setPfpPulseLength(int) {}
    int pfpPulseLength() const { return 0; }
    void setLowFreqPowerCycle(int) {}
    int lowFreqPowerCycle() const { return 0; }

    // Identity and derived values.
    int headType() const { return 1; }
    bool isPowerHead() const { return false; }
    bool isEnergyHead() const { return false; }
    std::wstring headName() const { return {}; }
    std::wstring headSerialNumber() const { return {}; }
    std::wstring units() const { return {}; }
    std::optional<Date> instrumentCalibrationDate() const { return {}; }
    std::optional<Date> instrumentCalibrationDueDate() const { return {}; }
    std::optional<Date> sensorCalibrationDate() const { return {}; }
    std::optional<Date> sensorCalibrationDueDate() const { return {}; }
    // Position enabled, size enabled.
    std::pair<bool, bool> positionEnables() const { return {}; }
    std::pair<double, double> positionDistances() const { return {}; }
    int measuringMode() const { return 1; }
    // 0 energy-like (modes 3 and 14), 1 power, 2 the pyroelectric power head. Power heads only.
    int readingKind() const { return 1; }
    int averageValue() const { return 0; }
    bool isRangeNumberMinus2() const { return false; }
    bool isRangeNumberMinus1() const { return false; }
    bool isRangeOffsetNegative() const { return false; }
    NumberWithUnit rangeText() const { return {0.0, {}}; }
    NumberWithUnit lastRangeText() const { return {0.0, {}}; }

private:
    AmManagerEventInterface& m_eventInterface;
    IdleEvent m_idle;
    DiagnosticReplies m_diagnostics;
    HrrlReply m_hrrlReply;
    HeadSettings m_published;
    CalibrationFactors m_calibrationFactors;
};
