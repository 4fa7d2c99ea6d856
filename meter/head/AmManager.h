#pragma once
// The measurement manager: the main thread's owner of everything the meter knows about its
// measuring head. It owns the head module (thread "AM") and the head's firmware upgrade; Brain's
// operations become head commands stamped with a session id, and Brain's loop hands it the head
// thread's messages one at a time (processMessage). It keeps the head's identity, settings,
// ranges, wavelengths, zeroing state and calibration factors, and reports through
// AmManagerEventInterface only.
//
// Sessions retire stale replies: command sessions count up from 1, stream sessions down from -1;
// a message of neither the current command session, nor the current stream session, nor session 0
// (pass-through and wavelength exchanges) is dropped.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "meter/core/Date.h"
#include "meter/core/NumberFormatting.h"
#include "meter/head/AM_Upgrade.h"
#include "meter/head/AmManagerEventInterface.h"
#include "meter/head/AmModule.h"
#include "meter/head/CalibrationFactors.h"
#include "meter/head/DeviceCommand.h"
#include "meter/head/DiagnosticReplies.h"
#include "meter/head/ExposureCarry.h"
#include "meter/head/HeadIdentificationWatch.h"
#include "meter/head/HeadSettings.h"
#include "meter/head/HrrlReply.h"
#include "meter/head/StreamClock.h"
#include "meter/head/StreamTextParser.h"
#include "meter/head/TrialFactors.h"

class AmManager final : private FromAmModule::Message::Handler {
public:
    // Starts the head thread, then asks the head to power down its display (Dn) and for its
    // version (VE), whose reply starts the identification. A head that does not let itself be
    // identified is given up on after a while (HeadIdentificationWatch): the settings are then
    // published empty, as for a meter without a head, and the head is taken up once it answers.
    explicit AmManager(AmManagerEventInterface& events);
    ~AmManager();
    AmManager(const AmManager&) = delete;
    AmManager& operator=(const AmManager&) = delete;

    // Signalled while messages from the head thread wait; Brain's loop waits on it.
    HANDLE queueHandle() const;
    // Handles at most one message from the head thread.
    void processMessage();
    // Stream reads the head thread has finished; what it posted for them is in the queue.
    std::uint64_t streamBlocksServed() const { return m_amModule.streamBlocksServed(); }
    // Every command sent to the head thread has been carried out; its reply is in the queue.
    bool headCommandsDone() const { return m_amModule.commandsDone(); }

    // Head link control. restartHead enables sending again after a sensor change and identifies
    // the head afresh; the two power commands overtake queued commands and retire their replies.
    // A head switched on with setHeadPower, or power-cycled by the meter after its commands
    // failed, is taken up as one plugged in (takeUpPoweredHead).
    void restartHead();
    void powerOffAndOn();
    void setHeadPower(bool on);
    void setPcControlMode(bool on);
    void setDefaultStreamMode(bool on);
    void setPcContinuousSendMode(bool on);
    // Relays host text (port 1 USB, 2 RS232) or the upgrade's loader steps (port 0) to the head,
    // as it is, under session 0.
    void SendPcMessageToAnalogModule(const std::string& text, std::int32_t port) override;

    // Measurement.
    // A measurement that does not add up ends the carrying over of a run the screens left.
    void startStream(bool withTimeStamps);
    void stopStream();
    // The head's accumulating run: "XP R" runs it on from where it stands, "XP P" pauses it,
    // "XP I" clears it.
    void exposureRun();
    void exposurePause();
    void exposureInit();
    void setOffset(double offset);
    void clearOffset();

    // Zeroing. queryZeroingStatus returns what the previous ZQ reply reported, or "in progress"
    // from a start until the next reply.
    void startZeroing();
    void abortZeroing();
    void saveZeroing();
    DeviceCommand::ZeroingStatus queryZeroingStatus();

    // Diagnostics.
    void requestDiagnostics(int wrValue, int adChannel);
    const DiagnosticReplies& diagnosticReplies() const { return m_diagnostics; }
    const HrrlReply& hrrlReply() const { return m_hrrlReply; }

    // Settings and factors as last published.
    const HeadSettings& headSettings() const { return m_published; }
    const CalibrationFactors& calibrationFactors() const { return m_calibrationFactors; }
    void setPfpPulseLength(int pulseLength);
    int pfpPulseLength() const { return m_pfpPulseLength; }
    void setLowFreqPowerCycle(int microseconds);
    int lowFreqPowerCycle() const { return m_lowFreqPowerCycle; }

    // Identity. Head types: 0 unsupported, 1 no sensor, 2 to 4 thermopile, 5 to 8 photodiode,
    // 9 pyroelectric, 10 photodiode energy, 11 pyroelectric power, 12 RP.
    int headType() const { return m_headType; }
    // Types 2 to 8 and 11.
    bool isPowerHead() const;
    // Types 0, 9, 10 and 12.
    bool isEnergyHead() const;
    // The head answered its version from its firmware loader: it runs no firmware of its own, as
    // when an upgrade could not be loaded into it. A head whose upgrades failed three times is
    // left as one: the meter goes on without it, for the same reason.
    bool isHeadInLoader() const { return m_downloadMode || upgradesGivenUp(); }
    std::wstring headName() const;
    std::wstring headSerialNumber() const;
    std::wstring units() const;
    std::optional<Date> instrumentCalibrationDate() const { return m_instrumentCalibrationDate; }
    std::optional<Date> instrumentCalibrationDueDate() const {
        return m_instrumentCalibrationDueDate;
    }
    std::optional<Date> sensorCalibrationDate() const { return m_sensorCalibrationDate; }
    std::optional<Date> sensorCalibrationDueDate() const { return m_sensorCalibrationDueDate; }
    // Position enabled, size enabled.
    std::pair<bool, bool> positionEnables() const { return {m_positionEnabled, m_sizeEnabled}; }
    std::pair<double, double> positionDistances() const { return m_positionDistances; }

    // Derived from the objects that receive the published settings. The mode in force, 1 when
    // the head listed none.
    int measuringMode() const;
    // How the statistics read a power head: 0 like energy (mode 3, and mode 14 on types 2 and 3),
    // 1 power, 2 the pyroelectric power head. Any other head is a fatal check.
    int readingKind() const;
    // The averaging period in force (ms); 0 without a published average setting.
    int averageValue() const;
    // dBm resp. AUTO is selected; the list begins with one of them.
    bool isRangeNumberMinus2() const;
    bool isRangeNumberMinus1() const;
    bool isRangeOffsetNegative() const;
    // Range number 0 (the highest range) resp. the last (lowest) as a number with its unit; 0 and
    // no unit without ranges.
    NumberWithUnit rangeText() const;
    NumberWithUnit lastRangeText() const;
    // The range the head measures on: the one selected, or on AUTO the one the head reported last
    // (GU, asked after each of its range events), range number 0 until it has reported one.
    NumberWithUnit rangeInUseText() const;

private:
    friend class AM_Upgrade;

    // What select sends for option i: the head's option number, or the analog output's volts.
    static int optionNumber(std::int32_t index) { return index + 1; }
    static int analogOutputVolts(std::int32_t index);

    // The setting kinds (AmManagerParts.h); each object sends its commands through its manager.
    template <class Command, int (*valueOf)(std::int32_t)>
    class OptionSet;
    class ModeSetting;
    class RangeSet;
    class PyroThresh;
    class AverageSet;
    using ThreshSet = OptionSet<ToAmModule::EtCommand, &AmManager::optionNumber>;
    using FilterSet = OptionSet<ToAmModule::FqCommand, &AmManager::optionNumber>;
    using DiffSet = OptionSet<ToAmModule::DqCommand, &AmManager::optionNumber>;
    using PulselenSet = OptionSet<ToAmModule::PlCommand, &AmManager::optionNumber>;
    using LineFreqSet = OptionSet<ToAmModule::MaCommand, &AmManager::optionNumber>;
    using AnalogOutputSet = OptionSet<ToAmModule::DsCommand, &AmManager::analogOutputVolts>;
    // The collecting object, which the replies fill, and the published one, which the screens
    // reach; publication copies the first into the second.
    template <class Kind>
    struct SettingPair;
    struct Settings;

    // The factor kinds (AmManagerParts.h).
    template <class Interface, int kind>
    class CqFactor;
    class ThermoOverallFactor;
    class ResponseCalibration;
    struct Factors;

    // The four send paths; each discards the command while sending is disabled.
    void send(std::unique_ptr<ToAmModule::Message> command);
    void sendInNewSession(std::unique_ptr<ToAmModule::Message> command);
    void sendAlertInNewSession(std::unique_ptr<ToAmModule::Message> command);
    void sendPassThrough(std::unique_ptr<ToAmModule::Message> command, std::int32_t port);
    template <class Command, class... Args>
    void sendCommand(Args&&... args) {
        send(std::make_unique<Command>(std::forward<Args>(args)...));
    }
    // Writes a factor (CQ or RQ); with `save` the head is told to keep it (HC), and the save is
    // watched until the head acknowledges it: a failure of its commands is reported. Without, the
    // factor is a trial, written again on a head that came back from a power cycle.
    void writeFactor(const FactorWrite& write, bool save);

    // The sequences the replies drive (AmManagerReplies.cpp).
    // The version question that opens every identification, in a new session.
    void askVersion();
    // The head gave no usable answer in time: published as no sensor.
    void goOnWithoutHead();
    // A head given up on answers again: it is taken up as a newly attached one.
    void takeUpReturnedHead();
    // The head was switched on: identified afresh, its stream given back once it is published.
    void takeUpPoweredHead();
    // What a head that came back forgot and the meter had asked of it: the measuring mode of the
    // measurement that runs, and the factors on trial. Sent ahead of the reading of its settings.
    void giveBackWhatThePowerCycleTook();
    void identifyHead();
    void refreshSettings();
    void publishSettings();
    void updateCalibrationFactors();
    void decideUpgrade();
    // Called by the upgrade.
    void continueWithoutUpgrade();
    // Every upgrade the meter tries on one head has failed.
    bool upgradesGivenUp() const;
    void upgradeFailed();
    void upgradeCompleted();
    void upgradeNotStarted(bool loadFailed);
    void clearCollected();
    // The mode at the published mode object's index; 1 when it lists none.
    int currentModeOf(const MeasuringModeSetting& setting) const;
    NumberWithUnit rangeEntry(std::int32_t listIndex) const;

    // FromAmModule::Message::Handler (AmManagerReplies.cpp).
    void handle(FromAmModule::DnResponse& message) override;
    void handle(FromAmModule::RqResponse& message) override;
    void handle(FromAmModule::CqResponse& message) override;
    void handle(FromAmModule::DsResponse& message) override;
    void handle(FromAmModule::XpResponse& message) override;
    void handle(FromAmModule::HcResponse& message) override;
    void handle(FromAmModule::SoResponse& message) override;
    void handle(FromAmModule::Dc1Response& message) override;
    void handle(FromAmModule::Dc0Response& message) override;
    void handle(FromAmModule::HrrlResponse& message) override;
    void handle(FromAmModule::AdResponse& message) override;
    void handle(FromAmModule::SrResponse& message) override;
    void handle(FromAmModule::SaResponse& message) override;
    void handle(FromAmModule::RrResponse& message) override;
    void handle(FromAmModule::WrResponse& message) override;
    void handle(FromAmModule::GeResponse& message) override;
    void handle(FromAmModule::ZsResponse& message) override;
    void handle(FromAmModule::ZqResponse& message) override;
    void handle(FromAmModule::ZeResponse& message) override;
    void handle(FromAmModule::ZaResponse& message) override;
    void handle(FromAmModule::BqResponse& message) override;
    void handle(FromAmModule::Bi5Response& message) override;
    void handle(FromAmModule::Bi2Response& message) override;
    void handle(FromAmModule::SiResponse& message) override;
    void handle(FromAmModule::AqResponse& message) override;
    void handle(FromAmModule::AAPcResponse& message) override;
    void handle(FromAmModule::GuResponse& message) override;
    void handle(FromAmModule::MaResponse& message) override;
    void handle(FromAmModule::WdResponse& message) override;
    void handle(FromAmModule::WeResponse& message) override;
    void handle(FromAmModule::EpResponse& message) override;
    void handle(FromAmModule::WlResponse& message) override;
    void handle(FromAmModule::WiResponse& message) override;
    void handle(FromAmModule::WnResponse& message) override;
    void handle(FromAmModule::AwResponse& message) override;
    void handle(FromAmModule::UtResponse& message) override;
    void handle(FromAmModule::PlResponse& message) override;
    void handle(FromAmModule::DqResponse& message) override;
    void handle(FromAmModule::EtResponse& message) override;
    void handle(FromAmModule::FqResponse& message) override;
    void handle(FromAmModule::ArResponse& message) override;
    void handle(FromAmModule::TsResponse& message) override;
    void handle(FromAmModule::EvResponse& message) override;
    void handle(FromAmModule::MmResponse& message) override;
    void handle(FromAmModule::VhResponse& message) override;
    void handle(FromAmModule::HtResponse& message) override;
    void handle(FromAmModule::HiResponse& message) override;
    void handle(FromAmModule::IiResponse& message) override;
    void handle(FromAmModule::VeResponse& message) override;
    void handle(FromAmModule::PassThroughCommunicationFailure& message) override;
    void handle(FromAmModule::PassThroughResponse& message) override;
    void handle(FromAmModule::PcStreamData& message) override;
    void handle(FromAmModule::StreamData& message) override;
    void handle(FromAmModule::CommunicationFailure& message) override;

    AmManagerEventInterface& m_eventInterface;
    AmModule m_amModule;
    StreamClock m_streamClock;
    std::int32_t m_streamSessionId = -1;
    std::int32_t m_sessionId = 1;
    bool m_rangeChangePending = false;
    std::optional<Date> m_instrumentCalibrationDate;
    std::optional<Date> m_instrumentCalibrationDueDate;
    std::optional<Date> m_sensorCalibrationDate;
    std::optional<Date> m_sensorCalibrationDueDate;
    bool m_downloadMode = false;
    std::int32_t m_headLinkVersion = 0;
    std::string m_instrumentSerialNumber;
    HeadInfo m_headInfo;
    std::int32_t m_headVersion = 0;
    // No sensor until the head reports one.
    std::int32_t m_headType = 1;
    std::int32_t m_currentMode = 1;
    std::vector<std::int32_t> m_modeList;
    std::string m_units;
    std::int32_t m_currentRange = -1;
    std::int32_t m_pendingRange = -1;
    DeviceCommand::ZeroingStatus m_zeroingStatus = DeviceCommand::zeroNotStarted;
    bool m_positionEnabled = false;
    bool m_sizeEnabled = false;
    std::pair<double, double> m_positionDistances{0.0, 0.0};
    DeviceCommand::SettingDescription m_quarnMode;
    DeviceCommand::Cq::Reply m_calibrationValues;
    std::optional<double> m_responseFactor;
    bool m_enabled = true;
    bool m_settingsReady = false;
    bool m_streamStopped = false;
    // The stream session that runs, with time stamps or without; empty while none does.
    std::optional<bool> m_streamTimeStamps;
    // A head switched on during that session gets its stream again at its next publication.
    bool m_resumeStream = false;
    // A head switched on is being taken up: it is given back what it forgot (the mode the meter
    // measured in, when it measured) before its settings are read again.
    bool m_givingBack = false;
    std::optional<std::int32_t> m_modeToGiveBack;
    HeadSettings m_collected;
    HeadSettings m_published;
    HrrlReply m_hrrlReply;
    DiagnosticReplies m_diagnostics;
    CalibrationFactors m_calibrationFactors;
    std::int32_t m_pfpPulseLength = 0;
    std::int32_t m_lowFreqPowerCycle = 0;
    AM_Upgrade m_upgrade;
    bool m_upgradeRunning = false;
    std::int32_t m_upgradeAttempts = 0;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<WavelengthSetting> m_wavelengthSetting;
    std::unique_ptr<WavelengthSetting> m_newWavelengthSetting;
    std::unique_ptr<Factors> m_factors;
    // An exposure or dose keeps its figures through a power cycle of the head.
    ExposureCarry m_exposureCarry;
    TrialFactors m_trialFactors;
    StreamTextParser m_streamParser;
    // The session of the version question awaiting its reply; 0 when none does.
    std::int32_t m_versionSession = 0;
    // The command session of the factor save the head has not acknowledged yet; 0 for none.
    std::int32_t m_factorSaveSession = 0;
    // The host controls the head (or an upgrade runs): a head given up on is not asked again
    // meanwhile, since taking it up would end the host's control.
    bool m_pcControlMode = false;
    HeadIdentificationWatch m_identificationWatch;
};
