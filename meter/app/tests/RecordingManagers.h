/*
 * Turns calls into lines of text: both managers inherit a list and append to it, in order of
 * arrival, the name of a call and sometimes its arguments. Some calls also change a little state
 * that the queries hand back, so a test can check the calls or their effect. That state is public,
 * and a test may set it to steer the answers. No lock guards any of it, so a test that runs the
 * mediator on another thread must order its reads itself.
 */
#pragma once
// Recording stand-ins for the screen-state machine and the host-command manager, with exactly the
// operations the mediator calls: tests build the mediator over them and read back what it told
// the screens and the host.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "meter/core/IdleEvent.h"
#include "meter/hostlink/PcCommsManagerOutInterface.h"
#include "meter/log/LogStatus.h"
#include "meter/screens/UiManagerOutInterface.h"

// The call list both managers share, oldest call first.
class CallRecord {
public:
    std::vector<std::string> calls;
    void record(std::string call) { calls.push_back(std::move(call)); }
    // Matches whole lines, arguments included: after "goToScreenGroup 3", counting
    // "goToScreenGroup" gives 0.
    std::size_t count(const std::string& call) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
    // Empties the call list alone; the screen group, messages, statuses, streams and flags of the
    // derived classes stay as they are.
    void clear() { calls.clear(); }
};

class RecordingUiManager : public CallRecord {
public:
    // Calls start itself, so a new object already holds one "start" line and shows group 1. A test
    // that wants an empty list clears it first.
    explicit RecordingUiManager(UiManagerOutInterface* out) : out(out) { start(); }

    HANDLE readMessageEvent() const { return m_idle.get(); }
    // The loop calls it after every message it woke for: tests watch the mediator from here.
    void poll() {
        // Calling an empty std::function throws, so the hook is optional. The poll itself is not
        // recorded.
        if (onPoll) onPoll();
    }
    void start() {
        record("start");
        group = 1;
    }
    // Takes any number unchecked: 3 records "goToScreenGroup 3" and makes currentScreenGroup
    // return 3.
    void goToScreenGroup(std::int32_t g) {
        record("goToScreenGroup " + std::to_string(g));
        group = g;
    }
    // The named jumps set the group as well, so that currentScreenGroup answers to match: 9 here,
    // 0 for the instrument settings and 2 for the measurement screen.
    void goToPcControlScreen() {
        record("goToPcControlScreen");
        group = 9;
    }
    void goToInstrumentSettingsScreen() {
        record("goToInstrumentSettingsScreen");
        group = 0;
    }
    void goToMeasurementScreen() {
        record("goToMeasurementScreen");
        group = 2;
    }
    std::int32_t currentScreenGroup() const { return group; }
    // The flag is part of the line, so freezing and releasing are counted apart.
    void freezeKeypad(bool frozen) { record(frozen ? "freezeKeypad 1" : "freezeKeypad 0"); }
    // This and the plain notifications after it leave only their name and do not move the screen
    // group.
    void readingArrived() { record("readingArrived"); }
    void newReading() { record("newReading"); }
    void newDisplayReading() { record("newDisplayReading"); }
    void frequencyChanged() { record("frequencyChanged"); }
    void energyReadyChanged() { record("energyReadyChanged"); }
    void newPositionReading() { record("newPositionReading"); }
    void newPulse() { record("newPulse"); }
    void powerStatusChanged() { record("powerStatusChanged"); }
    void measurementSettingsChanged() { record("measurementSettingsChanged"); }
    void sensorChanged() { record("sensorChanged"); }
    void factorNotSaved() { record("factorNotSaved"); }
    void zeroingStarted() { record("zeroingStarted"); }
    void abortStarted() { record("abortStarted"); }
    void zeroingCompleted() { record("zeroingCompleted"); }
    void zeroingFailed() { record("zeroingFailed"); }
    void zeroingSaved() { record("zeroingSaved"); }
    // The text goes to messages and not into the line. The two lists match entry for entry only
    // until clear is called, which leaves messages alone.
    void initializationMessage(const std::wstring& text) {
        record("initializationMessage");
        messages.push_back(text);
    }
    // The pair keeps its own copy of the status, so later changes to the caller's object do not
    // show here.
    void logStatusChanged(const LogStatus& status, std::int32_t state) {
        record("logStatusChanged");
        statuses.emplace_back(status, state);
    }

    // Not owned; kept so that a test can call the mediator as the screens would.
    UiManagerOutInterface* out;
    std::function<void()> onPoll;
    std::int32_t group = 1;
    std::vector<std::wstring> messages;
    std::vector<std::pair<LogStatus, std::int32_t>> statuses;

private:
    IdleEvent m_idle;
};

// Records what the host side is told. Unlike the screens' manager it starts with an empty list.
class RecordingPcCommsManager : public CallRecord {
public:
    explicit RecordingPcCommsManager(PcCommsManagerOutInterface& out) : out(out) {}

    HANDLE readHandle() const { return m_idle.get(); }
    // Does nothing and leaves no line.
    void processMessage() {}
    // Switches event reporting off again; collected streams and the destination are kept.
    void resetHostState() {
        record("resetHostState");
        eventReporting = false;
    }
    bool isEventReportingOn() const { return eventReporting; }
    void setEventReportingOn() {
        record("setEventReportingOn");
        eventReporting = true;
    }
    void reportEvent() { record("reportEvent"); }
    // Kept in streams only: counting "sendStream" in the calls gives 0.
    void sendStream(const std::string& text) { streams.push_back(text); }
    // Text and port are joined by spaces: "OK" for port 2 becomes "sendPassThroughReply OK 2".
    void sendPassThroughReply(const std::string& text, std::uint32_t port) {
        record("sendPassThroughReply " + text + " " + std::to_string(port));
    }
    void sendAnalogModuleError(std::uint32_t port) {
        record("sendAnalogModuleError " + std::to_string(port));
    }
    void setBaudRate(std::uint32_t baudRate) { record("setBaudRate " + std::to_string(baudRate)); }
    std::uint32_t streamDestination() const { return destination; }

    PcCommsManagerOutInterface& out;
    bool eventReporting = false;
    // No method here changes it; a test assigns it to choose what streamDestination returns.
    std::uint32_t destination = 1;
    std::vector<std::string> streams;

private:
    IdleEvent m_idle;
};
