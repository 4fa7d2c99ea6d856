#pragma once
// The mediator of the meter program. It lives on the main thread for the whole run, owns every
// manager by value, serves the timers, and is the only object through which the managers reach
// each other: they report through the four interfaces it implements and never hold pointers to
// one another. It also keeps what belongs to no manager: the zeroing progress, the pending head
// events for the host, the statistics of a running measurement, and the measurement log.
//
// The screens' and the host link's managers are template parameters, so that tests build the
// mediator with recording stand-ins; the program uses Brain (Brain.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/app/BrainCalculations.h"
#include "meter/app/MeasurementListener.h"
#include "meter/core/PowerManager.h"
#include "meter/core/TimerScheduler.h"
#include "meter/head/AmManager.h"
#include "meter/hostlink/PcCommsManagerOutInterface.h"
#include "meter/log/CChannelsLog.h"
#include "meter/log/LogDescriptor.h"
#include "meter/log/LogSettings.h"
#include "meter/screens/UiManagerOutInterface.h"

template <class UiManagerType, class PcCommsManagerType>
class BasicBrain final : public AmManagerEventInterface,
                         public UiManagerOutInterface,
                         public PcCommsManagerOutInterface,
                         public PowerManagerOutInterface {
public:
    using Calculations = BrainCalculations;

    BasicBrain();
    ~BasicBrain();
    BasicBrain(const BasicBrain&) = delete;
    BasicBrain& operator=(const BasicBrain&) = delete;

    // The wait loop: sleeps until a module queue has a message or the nearest timer falls due.
    // The instrument's loop never ends; given a stop event, it returns once that is signalled
    // (the program's orderly exit, and tests).
    void run(HANDLE stopEvent = nullptr);

    // TimerInterface.
    void startTimer(std::uint64_t id, Callback callback, std::uint32_t intervalMs, bool repeat,
                    bool lazy) override;
    void stopTimer(std::uint64_t id) override;

    // AmManagerEventInterface.
    void firmwareError() override;
    void firmwareUpgradeStarted() override;
    void headSettingsChanged() override;
    void diagnosticValuesReceived() override;
    void newPulse(const HeadPulse& pulse) override;
    void newSample(const HeadSample& sample) override;
    void newReading(const HeadReading& reading) override;
    void sensorChanged() override;
    void filterChanged() override;
    void rangeChanged() override;
    void passThroughReply(const std::string& text, std::int32_t port) override;
    void streamToHost(const std::string& text) override;
    void passThroughFailure(std::int32_t port) override;
    void factorNotSaved() override;
    void initializationMessage(const std::wstring& text) override;

    // UiManagerOutInterface.
    void shutDownDevice() override;
    const HrrlReply& hrrlReply() override;
    void requestDiagnostics(int slowChannel, int adChannel) override;
    const DiagnosticReplies& diagnosticReplies() override;
    const HeadSettings& headSettings() override;
    const CalibrationFactors& calibrationFactors() override;
    std::int32_t batteryLevelIndex() override;
    double pfpPulseLength() override;
    void setPfpPulseLength(double seconds) override;
    double lowFreqPowerFrequency() override;
    void setLowFreqPowerFrequency(double hertz) override;
    std::int32_t batteryValue() override;
    bool isExternalPowerConnected() override;
    bool isChargerDisabled() override;
    void setChargerDisabled(bool disabled) override;
    std::wstring serialNumberText() override;
    std::wstring softwareVersionText() override;
    std::optional<Date> instrumentCalibrationDate() override;
    std::optional<Date> instrumentCalibrationDueDate() override;
    bool isPowerHead() override;
    bool isEnergyHead() override;
    bool isHeadInLoader() override;
    std::int32_t headType() override;
    std::wstring headName() override;
    std::wstring headSerialNumber() override;
    std::optional<Date> sensorCalibrationDate() override;
    std::optional<Date> sensorCalibrationDueDate() override;
    HeadReading currentRangeScale() override;
    HeadReading baseRangeScale() override;
    HeadReading lastRangeScale() override;
    bool isRangeOffsetNegative() override;
    std::wstring units() override;
    std::int32_t activeMathFunction() override;
    void startMeasurement(bool withTimeStamps) override;
    void stopMeasurement() override;
    HeadReading currentReading() override;
    HeadReading rangeCheckedReading(const HeadReading& reading) override;
    HeadReading averagedReading() override;
    double frequency() override;
    bool isEnergyReady() override;
    std::pair<bool, bool> positionEnables() override;
    std::pair<double, double> positionDistances() override;
    PositionReading lastPosition() override;
    bool isAverageAvailable() override;
    double headOffset() override;
    void zeroFromReading() override;
    void clearHeadOffset() override;
    bool isOffsetAvailable() override;
    double offset() override;
    void setOffset(double value) override;
    void setOffsetFromReading() override;
    void clearOffset() override;
    bool isScaleFactorAvailable() override;
    double scaleFactor() override;
    void setScaleFactor(double value) override;
    bool isNormalizeAvailable() override;
    void setNormalizeReference(double value) override;
    void setNormalizeFromReading() override;
    void clearNormalize() override;
    double normalizeReference() override;
    bool isDensityAvailable() override;
    void setDensitySettings(const DensitySetting& setting) override;
    DensitySetting densitySettings() override;
    double dbmReference() override;
    void setDbmReference(double value) override;
    void setDbmFromReading() override;
    void clearDbm() override;
    void startZeroing() override;
    void setBaudRate(std::uint32_t baudRate) override;
    void abortZeroing() override;
    void abortZeroingIfRunning() override;
    void zeroingCompleted() override;
    void zeroingFailed() override;
    void saveZeroing() override;
    DeviceCommand::ZeroingStatus queryZeroingStatus() override;
    bool isUsbSupported() override;
    bool isHardwareType2() override;
    void exposureRun() override;
    void exposurePause() override;
    void exposureInit() override;
    bool isPcExposureRunning() override;
    HeadPulse lastPulse() override;
    void setLogSettings(const LogSettings& settings) override;
    LogSettings logSettings() override;
    bool prepareLogging() override;
    void beginLogging() override;
    void stopLogging(std::int32_t reason) override;
    bool nextLogFileName(std::wstring& path) override;
    std::vector<std::wstring> listLogFiles() override;
    bool logFolder(std::wstring& path) override;
    StatisticsSnapshot statistics() override;
    void resetStatistics() override;
    void reportLogStatus(const LogStatus& status) override;
    void setStatisticsEnabled(bool enabled) override;
    std::uint64_t checkLogDisk() override;

    // PcCommsManagerOutInterface (the operations it shares with the screens are above).
    void sendPcMessageToAnalogModule(const std::string& text, std::uint32_t port) override;
    void setPcControl(bool on) override;
    void freezeKeypad(bool frozen) override;
    void setDefaultStreamMode(bool on) override;
    void setPcContinuousSendMode(bool on) override;
    void restartHead() override;
    void restartApplication() override;
    void setHeadPower(bool on) override;
    std::string takeHeadEventText() override;
    std::optional<std::int32_t> setMeasuringModeFromHost(std::int32_t mode,
                                                         std::uint32_t port) override;
    bool startZeroingFromHost() override;
    std::int32_t abortZeroingFromHost() override;
    std::int32_t saveZeroingFromHost() override;
    std::int32_t zeroingState() override;
    void usbConnectionChanged(bool connected) override;
    std::int32_t measuringMode() override;

    // PowerManagerOutInterface.
    void batteryStateChanged() override;

    // For tests and the program's own checks.
    UiManagerType& uiManager() { return m_uiManager; }
    PcCommsManagerType& pcCommsManager() { return m_pcCommsManager; }
    AmManager& amManager() { return m_amManager; }
    const std::optional<Calculations>& calculations() const { return m_calculations; }
    const CChannelsLog& log() const { return m_log; }
    CChannelsLog& log() { return m_log; }

private:
    // Forwards the statistics' events to the screens.
    class ScreenEvents final : public MeasurementListener {
    public:
        explicit ScreenEvents(UiManagerType& screens) : m_screens(screens) {}
        void readingArrived() override { m_screens.readingArrived(); }
        void newReading() override { m_screens.newReading(); }
        void newDisplayReading() override { m_screens.newDisplayReading(); }
        void frequencyChanged() override { m_screens.frequencyChanged(); }
        void energyReadyChanged() override { m_screens.energyReadyChanged(); }
        void newPositionReading() override { m_screens.newPositionReading(); }
        void newPulse() override { m_screens.newPulse(); }
        void measurementSettingsChanged() override { m_screens.measurementSettingsChanged(); }

    private:
        UiManagerType& m_screens;
    };

    // Builds the statistics anew for a power head (none for another head); for the heads that
    // keep a zero offset of their own the saved one goes back to them.
    void createCalculations(bool restoreHeadOffset);
    // The head's exposure or dose adds from where it stands, with the statistics its pulses need.
    void runExposureOnHead();
    // What a restart of the head link or the end of remote control leaves behind.
    void resetState();
    void startEventTimer();
    void logTick();
    // Ends a running log, keeping its file, before something from outside the run leaves its
    // screen; the reason names that end (LogStopReason).
    void endLogFor(std::int32_t reason);
    // The host asks for a measuring mode the head lists and does not measure in now.
    bool changesHeadMode(std::int32_t mode);
    Calculations* calculationsOrNull() { return m_calculations ? &*m_calculations : nullptr; }

    TimerScheduler m_scheduler;
    std::int32_t m_zeroingState = 0;
    bool m_keypadFrozen = false;
    Timer m_eventTimer;
    bool m_sensorChanged = false;
    bool m_filterChanged = false;
    bool m_pcExposureRunning = false;
    // The exposure or dosage screen's own run was started and has not stopped since.
    bool m_screenExposureRunning = false;
    LogSettings m_logSettings;
    LogDescriptor m_logDescriptor;
    CChannelsLog m_log;
    Timer m_logTimer;
    bool m_statisticsEnabled = false;
    std::optional<Calculations> m_calculations;
    double m_savedHeadOffset;
    std::vector<HANDLE> m_eventHandles;
    PowerManager m_powerManager;
    AmManager m_amManager;
    UiManagerType m_uiManager;
    PcCommsManagerType m_pcCommsManager;
    bool m_usbConnected = false;
    ScreenEvents m_screenEvents{m_uiManager};
    // Stream lines sent to the host; every 100th prints the memory line.
    std::uint32_t m_streamLineCount = 0;
};
