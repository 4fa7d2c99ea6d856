#pragma once
// Everything the screens may ask of or tell the rest of the instrument: the screen-state machine
// and its states hold a pointer to it and call nothing else outside the display. Implemented by
// the mediator (Brain) on the main thread. Most operations forward to the measurement manager, the
// battery manager or the host link; the statistics queries answer a fixed empty value while no
// measurement runs; logging goes to the log writer. It also serves the screens' timers.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "meter/core/Date.h"
#include "meter/core/TimerInterface.h"
#include "meter/head/CalibrationFactors.h"
#include "meter/head/DeviceCommand.h"
#include "meter/head/DiagnosticReplies.h"
#include "meter/head/HeadPulse.h"
#include "meter/head/HeadReading.h"
#include "meter/head/HeadSettings.h"
#include "meter/head/HrrlReply.h"
#include "meter/log/LogSettings.h"
#include "meter/log/LogStatus.h"
#include "meter/statistics/DensitySetting.h"
#include "meter/statistics/PositionReading.h"
#include "meter/statistics/StatisticsSnapshot.h"

class UiManagerOutInterface : public virtual TimerInterface {
public:
    // Switches the instrument off.
    virtual void shutDownDevice() = 0;
    // The head's relay report: HRRL text, RR value and the head version taken with it.
    virtual const HrrlReply& hrrlReply() = 0;
    // Queues WR with `slowChannel`, SA, SR and AD with `adChannel`; the AD reply raises newReading.
    virtual void requestDiagnostics(int slowChannel, int adChannel) = 0;
    virtual const DiagnosticReplies& diagnosticReplies() = 0;
    // Null slots are settings the head does not offer; valid until the next sensorChanged.
    virtual const HeadSettings& headSettings() = 0;
    virtual const CalibrationFactors& calibrationFactors() = 0;
    // -1 before the first evaluation; 1 (empty) to 5 (full) on the battery; 6 on external power;
    // 7 while it charges.
    virtual std::int32_t batteryLevelIndex() = 0;
    // Seconds.
    virtual double pfpPulseLength() = 0;
    virtual void setPfpPulseLength(double seconds) = 0;
    // Hertz; not-a-number while the head reported no cycle.
    virtual double lowFreqPowerFrequency() = 0;
    virtual void setLowFreqPowerFrequency(double hertz) = 0;
    virtual std::int32_t batteryValue() = 0;
    virtual bool isExternalPowerConnected() = 0;
    virtual bool isChargerDisabled() = 0;
    virtual void setChargerDisabled(bool disabled) = 0;
    virtual std::wstring serialNumberText() = 0;
    virtual std::wstring softwareVersionText() = 0;
    virtual std::optional<Date> instrumentCalibrationDate() = 0;
    virtual std::optional<Date> instrumentCalibrationDueDate() = 0;
    virtual bool isPowerHead() = 0;
    virtual bool isEnergyHead() = 0;
    // The head answers only from its firmware loader.
    virtual bool isHeadInLoader() = 0;
    virtual std::int32_t headType() = 0;
    virtual std::wstring headName() = 0;
    virtual std::wstring headSerialNumber() = 0;
    virtual std::optional<Date> sensorCalibrationDate() = 0;
    virtual std::optional<Date> sensorCalibrationDueDate() = 0;
    // Range scales: channelValue is the full scale, value the full scale through the functions.
    virtual HeadReading currentRangeScale() = 0;
    // Of head range number 0.
    virtual HeadReading baseRangeScale() = 0;
    // Of the highest range.
    virtual HeadReading lastRangeScale() = 0;
    virtual bool isRangeOffsetNegative() = 0;
    virtual std::wstring units() = 0;
    // 1 dBm, 2 exposure modes, 3 scale factor, 4 normalized, 5 density, 0 plain readings.
    virtual std::int32_t activeMathFunction() = 0;
    // Starts the head's stream and, for a power head, the statistics.
    virtual void startMeasurement(bool withTimeStamps) = 0;
    virtual void stopMeasurement() = 0;
    // The latest reading (status 1 above the range), and the one the numeric display shows.
    virtual HeadReading currentReading() = 0;
    // Another reading of the running measurement (a log's row), marked as currentReading marks
    // the latest; as it is while no measurement runs.
    virtual HeadReading rangeCheckedReading(const HeadReading& reading) = 0;
    virtual HeadReading averagedReading() = 0;
    virtual double frequency() = 0;
    virtual bool isEnergyReady() = 0;
    virtual std::pair<bool, bool> positionEnables() = 0;
    virtual std::pair<double, double> positionDistances() = 0;
    virtual PositionReading lastPosition() = 0;
    virtual bool isAverageAvailable() = 0;
    // The zero offset taken on the head.
    virtual double headOffset() = 0;
    virtual void zeroFromReading() = 0;
    virtual void clearHeadOffset() = 0;
    // The fixed offset subtracted from readings.
    virtual bool isOffsetAvailable() = 0;
    virtual double offset() = 0;
    virtual void setOffset(double value) = 0;
    virtual void setOffsetFromReading() = 0;
    virtual void clearOffset() = 0;
    virtual bool isScaleFactorAvailable() = 0;
    virtual double scaleFactor() = 0;
    virtual void setScaleFactor(double value) = 0;
    virtual bool isNormalizeAvailable() = 0;
    virtual void setNormalizeReference(double value) = 0;
    virtual void setNormalizeFromReading() = 0;
    virtual void clearNormalize() = 0;
    virtual double normalizeReference() = 0;
    virtual bool isDensityAvailable() = 0;
    virtual void setDensitySettings(const DensitySetting& setting) = 0;
    virtual DensitySetting densitySettings() = 0;
    virtual double dbmReference() = 0;
    virtual void setDbmReference(double value) = 0;
    virtual void setDbmFromReading() = 0;
    virtual void clearDbm() = 0;
    virtual void startZeroing() = 0;
    virtual void setBaudRate(std::uint32_t baudRate) = 0;
    virtual void abortZeroing() = 0;
    // Aborts only a zeroing that runs; the screens are not told.
    virtual void abortZeroingIfRunning() = 0;
    virtual void zeroingCompleted() = 0;
    virtual void zeroingFailed() = 0;
    virtual void saveZeroing() = 0;
    // The status of the previous query's reply; asks the head again.
    virtual DeviceCommand::ZeroingStatus queryZeroingStatus() = 0;
    virtual bool isUsbSupported() = 0;
    virtual bool isHardwareType2() = 0;
    // The head's accumulating run: runs it on from where it stands ("XP R"), pauses it ("XP P"),
    // clears it ("XP I").
    virtual void exposureRun() = 0;
    virtual void exposurePause() = 0;
    virtual void exposureInit() = 0;
    virtual bool isPcExposureRunning() = 0;
    virtual HeadPulse lastPulse() = 0;
    // Stored and written to the parameters at once; a running log keeps its own copy.
    virtual void setLogSettings(const LogSettings& settings) = 0;
    virtual LogSettings logSettings() = 0;
    // Names the next log's file: false without a log folder or a power head.
    virtual bool prepareLogging() = 0;
    // Begins the log prepareLogging named last: creates its file and starts the writer. A writer
    // that could not begin shows it in its status, which the log tick passes on.
    virtual void beginLogging() = 0;
    // Both in turn: false without a log folder or a power head; true otherwise, also when the
    // writer failed.
    bool startLogging() {
        if (!prepareLogging()) {
            return false;
        }
        beginLogging();
        return true;
    }
    // LogStopReason::abandon discards the file; the others keep it and name the end of a log
    // that still ran. The final status reaches the screens before it returns.
    virtual void stopLogging(std::int32_t reason) = 0;
    virtual bool nextLogFileName(std::wstring& path) = 0;
    virtual std::vector<std::wstring> listLogFiles() = 0;
    virtual bool logFolder(std::wstring& path) = 0;
    // The empty snapshot while no measurement runs.
    virtual StatisticsSnapshot statistics() = 0;
    virtual void resetStatistics() = 0;
    // Hands the status with the writer's state to the current screen.
    virtual void reportLogStatus(const LogStatus& status) = 0;
    virtual void setStatisticsEnabled(bool enabled) = 0;
    // Bytes free on the log disk; 0 without one.
    virtual std::uint64_t checkLogDisk() = 0;

protected:
    ~UiManagerOutInterface() = default;
};
