/*
 * Lets a test drive the command manager and compare what it asked of the meter with an expected
 * list. The test sets the public answer fields first, acts through the manager, then checks
 * take(), which also empties the list so that the next check starts afresh. State queries such as
 * batteryValue, zeroingState and headType return their field without adding a line, while
 * isUsbSupported does add one. Timers stay out of the call list and live in a map by id.
 */
#pragma once
// A recording stand-in for the mediator's side of the command manager: every call is kept as one
// line ("setPcControl 1"), the queries answer scripted values, timers are only recorded (a test
// runs a callback with fire()), and relayed head commands can be answered through the manager.

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "meter/hostlink/PcCommsManagerOutInterface.h"

class RecordingPcCommsOut : public PcCommsManagerOutInterface {
public:
    std::vector<std::string> calls;
    // Relayed texts with their ports.
    std::vector<std::pair<std::string, std::uint32_t>> relayed;

    bool usbSupported = true;
    std::int32_t battery = 0;
    std::int32_t levelIndex = 0;
    bool chargerDisabled = false;
    std::string eventText;
    // Left unset, setMeasuringModeFromHost answers with an empty optional.
    std::optional<std::int32_t> modeAnswer;
    bool zeroingStarts = true;
    std::int32_t abortState = 0;
    std::int32_t saveState = 0;
    // What zeroingState answers; saveZeroingFromHost overwrites it with saveState.
    std::int32_t zeroing = 0;
    // While this is empty, logFolder answers false.
    std::wstring folder;
    std::int32_t type = 2;
    std::int32_t mode = 1;

    struct ScheduledTimer {
        Callback callback;
        std::uint32_t intervalMs;
        bool repeat;
    };
    std::map<std::uint64_t, ScheduledTimer> timers;

    void startTimer(std::uint64_t id, Callback callback, std::uint32_t intervalMs, bool repeat,
                    bool) override {
        // Starting an id that is already scheduled replaces its entry, so there is one timer per
        // id.
        timers[id] = {std::move(callback), intervalMs, repeat};
    }
    void stopTimer(std::uint64_t id) override { timers.erase(id); }
    // Runs a scheduled timer's callback as the main loop would.
    void fire(std::uint64_t id) {
        // A copy, because the entry may be erased before or during the call. An id that is not
        // scheduled makes at() throw std::out_of_range.
        const Callback callback = timers.at(id).callback;
        // A one-shot timer goes before its callback runs, so a callback that starts the same id
        // again keeps the new entry.
        if (!timers.at(id).repeat) {
            timers.erase(id);
        }
        callback();
    }

    void sendPcMessageToAnalogModule(const std::string& text, std::uint32_t port) override {
        relayed.emplace_back(text, port);
        // The line holds just the port; the text is the last entry of relayed.
        record("sendPcMessageToAnalogModule", port);
    }
    void setPcControl(bool on) override { record("setPcControl", on); }
    void freezeKeypad(bool frozen) override { record("freezeKeypad", frozen); }
    void setDefaultStreamMode(bool on) override { record("setDefaultStreamMode", on); }
    void setPcContinuousSendMode(bool on) override { record("setPcContinuousSendMode", on); }
    void restartHead() override { record("restartHead"); }
    void restartApplication() override { record("restartApplication"); }
    void setHeadPower(bool on) override { record("setHeadPower", on); }
    std::int32_t batteryValue() override { return battery; }
    std::int32_t batteryLevelIndex() override { return levelIndex; }
    bool isChargerDisabled() override { return chargerDisabled; }
    void setChargerDisabled(bool disabled) override { record("setChargerDisabled", disabled); }
    std::string takeHeadEventText() override {
        record("takeHeadEventText");
        // The text is handed out once: a second call gives an empty string until the test sets it
        // again.
        return std::exchange(eventText, std::string());
    }
    std::optional<std::int32_t> setMeasuringModeFromHost(std::int32_t requested,
                                                         std::uint32_t port) override {
        record("setMeasuringModeFromHost", requested, port);
        return modeAnswer;
    }
    bool startZeroingFromHost() override {
        record("startZeroingFromHost");
        return zeroingStarts;
    }
    std::int32_t abortZeroingFromHost() override {
        record("abortZeroingFromHost");
        return abortState;
    }
    std::int32_t saveZeroingFromHost() override {
        record("saveZeroingFromHost");
        zeroing = saveState;
        return saveState;
    }
    std::int32_t zeroingState() override { return zeroing; }
    bool isUsbSupported() override {
        record("isUsbSupported");
        return usbSupported;
    }
    bool logFolder(std::wstring& path) override {
        path = folder;
        return !folder.empty();
    }
    void usbConnectionChanged(bool connected) override {
        record("usbConnectionChanged", connected);
    }
    std::int32_t headType() override { return type; }
    std::int32_t measuringMode() override { return mode; }

    // The recorded calls since the last take, and forget them.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

private:
    // Arguments must convert to long long, so a bool prints as 0 or 1: a requested mode 2 from
    // port 1 becomes "setMeasuringModeFromHost 2 1".
    template <class... Args>
    void record(const char* name, Args... args) {
        std::ostringstream line;
        line << name;
        ((line << ' ' << static_cast<long long>(args)), ...);
        calls.push_back(line.str());
    }
};
