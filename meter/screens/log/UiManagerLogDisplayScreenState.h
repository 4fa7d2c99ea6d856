#pragma once
// A measurement screen that runs a measurement log: the screen of its base class with the log's
// progress once a second, a Stop that ends the run and shows its results with the "LogFinished"
// overlay, and a Start that begins a new run on the same screen. Leaving the screen while a run
// lasts abandons it, and the log writer deletes its file; a head that leaves, or a host that
// restarts the head or the meter or changes the measuring mode, ends the run keeping its file
// before the meter leaves the screen, and the box then waits for the screen that follows. A box
// still open when the meter leaves the screen (the host sends it elsewhere after the run ended)
// goes along the same way: the user has not read it yet. One template over the measurement
// screen it shows; the eight log displays are its rows (LogDisplayScreens.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "meter/log/LogStatus.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/log/LogDisplayTexts.h"
#include "meter/screens/measurement/ReadingFormat.h"
#include "meter/ui/ScreenNames.h"
#include "meter/ui/ToUiModule.h"

template <class Base, int screen>
class UiManagerLogDisplayScreenState : public Base {
public:
    using Params = typename Base::Params;

    explicit UiManagerLogDisplayScreenState(UiManager& manager) : Base(manager) {}

    void exit() override {
        if (m_openBox) {
            this->m_manager.showOverNextScreen(std::move(*m_openBox), Ui::logFinishedScreen);
            m_openBox.reset();
        }
        if (m_logging) {
            m_logging = false;
            // The final status comes back during the call and is ignored: the run shows no
            // results.
            this->m_out->stopLogging(LogStopReason::abandon);
        }
        Base::exit();
    }

    void show() override {
        this->prepareLogDisplay();
        Params params;
        this->fillLogDisplayParams(params);
        params.push_back(startStopParam(LogDisplayTexts::stopText));
        params.push_back(LogDisplayTexts::abortExitCaption(LogDisplayTexts::abortText));
        if (auto stopMode = LogDisplayTexts::stopModeParam(this->m_out->logSettings())) {
            params.push_back(std::move(*stopMode));
        }
        if (!this->m_out->prepareLogging()) {
            showDiskMissing();
            return;
        }
        // The display builds the screen while the log's file is created on the disk.
        this->sendScreen(screen, std::move(params));
        this->m_out->beginLogging();
    }

    void logStatusChanged(LogStatus status, std::int32_t state) override {
        if (!m_logging) {
            return;
        }
        this->sendParams(LogDisplayTexts::progressParams(status));
        if (state != 0) {
            return;
        }
        this->stopMeasurementHoldingFigures(status.lastRow, status.statistics);
        m_logging = false;
        // One rule for the figures, whatever ended the run and whatever range the screen was on
        // then: each at its own exponent, as the file's block writes them.
        const auto format = [this](double value) {
            return this->formatReading(value, ReadingFormat::autoStyle);
        };
        Params results = LogDisplayTexts::resultParams(status, this->m_out->logSettings(), format);
        if (LogDisplayTexts::leavesScreen(status.end)) {
            // The meter takes up the head afresh, or the host sends it elsewhere: the box goes
            // over the screen it lands on.
            this->m_manager.showOverNextScreen(std::move(results), Ui::logFinishedScreen);
            return;
        }
        m_openBox = results;
        results.push_back(Ui::ScreenParamValue::fromCommand(
            ScreenKey::LogFinishedClosed, this->command(L"", [this] { m_openBox.reset(); })));
        results.push_back(LogDisplayTexts::abortExitCaption(LogDisplayTexts::exitText));
        results.push_back(startStopParam(LogDisplayTexts::startText));
        this->sendNewScreen(std::make_unique<ToUiModule::SetScreenParams>(std::move(results), false));
        this->sendNewScreen(std::make_unique<ToUiModule::SetOverlayView>(Ui::logFinishedScreen));
    }

private:
    Ui::ScreenParam startStopParam(UINT label) {
        return Ui::ScreenParamValue::fromCommand(
            ScreenKey::StartStopCommand,
            this->command(StringManager::loadString(label), [this] { startStop(); }));
    }

    void showDiskMissing() {
        this->sendNewScreen(
            std::make_unique<ToUiModule::SetOverlayView>(Ui::logDiskOnKeyDisconnectedScreen));
    }

    void startStop() {
        if (m_logging) {
            // The final status reaches logStatusChanged before the call returns: the results and
            // the overlay are shown during this command.
            this->m_out->stopLogging(LogStopReason::keep);
            return;
        }
        m_logging = true;
        m_openBox.reset();
        Params prepared{LogDisplayTexts::abortExitCaption(LogDisplayTexts::abortText),
                        startStopParam(LogDisplayTexts::stopText)};
        this->resetForNewRun(prepared);
        if (this->m_out->startLogging()) {
            this->resumeMeasurement();
            this->sendParams(std::move(prepared));
        } else {
            showDiskMissing();
        }
    }

    bool m_logging = true;
    // The results of the ended run while its box is open: they go over the next screen should
    // the meter leave this one before OK. The box's own close command is not among them, as it
    // belongs to this screen.
    std::optional<Params> m_openBox;
};
