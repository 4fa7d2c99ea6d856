#pragma once
// The mediator's side of the measurement manager, as tests see it: every event by name, with what
// it carried. Hooks let a test act on an event as the mediator would (start the stream when the
// settings are published, restart the head after a sensor change). Timers are kept, not run: a
// test lets one fall due with fireTimer.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "meter/head/AmManagerEventInterface.h"

class RecordingEvents final : public AmManagerEventInterface {
public:
    void startTimer(std::uint64_t id, Callback callback, std::uint32_t intervalMs, bool repeat,
                    bool) override {
        timers[id] = StartedTimer{std::move(callback), intervalMs, repeat};
    }
    void stopTimer(std::uint64_t id) override { timers.erase(id); }

    // Whether a timer of that interval is running.
    bool timerRunning(std::uint32_t intervalMs) const {
        return std::any_of(timers.begin(), timers.end(), [&](const auto& timer) {
            return timer.second.intervalMs == intervalMs;
        });
    }
    // Runs the first running timer of that interval as if it fell due; false when none runs.
    bool fireTimer(std::uint32_t intervalMs) {
        const auto due = std::find_if(timers.begin(), timers.end(), [&](const auto& timer) {
            return timer.second.intervalMs == intervalMs;
        });
        if (due == timers.end()) {
            return false;
        }
        // A copy: the callback may start or stop its own timer.
        const Callback callback = due->second.callback;
        if (!due->second.repeat) {
            timers.erase(due);
        }
        callback();
        return true;
    }

    void firmwareError() override { record("firmwareError"); }
    void firmwareUpgradeStarted() override { record("firmwareUpgradeStarted"); }
    void headSettingsChanged() override {
        record("headSettingsChanged");
        if (onHeadSettingsChanged) {
            onHeadSettingsChanged();
        }
    }
    void diagnosticValuesReceived() override { record("diagnosticValuesReceived"); }
    void factorNotSaved() override { record("factorNotSaved"); }
    void newPulse(const HeadPulse& pulse) override { pulses.push_back(pulse); }
    void newSample(const HeadSample& sample) override {
        samples.push_back(sample);
        if (onSample) {
            onSample(sample);
        }
    }
    void newReading(const HeadReading&) override { record("newReading"); }
    void sensorChanged() override {
        record("sensorChanged");
        if (onSensorChanged) {
            onSensorChanged();
        }
    }
    void filterChanged() override { record("filterChanged"); }
    void rangeChanged() override { record("rangeChanged"); }
    void passThroughReply(const std::string& text, std::int32_t port) override {
        record("passThroughReply");
        relayed.emplace_back(text, port);
    }
    void streamToHost(const std::string& text) override { hostStream.push_back(text); }
    void passThroughFailure(std::int32_t port) override {
        record("passThroughFailure");
        relayed.emplace_back("", port);
    }
    void initializationMessage(const std::wstring& text) override {
        record("initializationMessage");
        messages.push_back(text);
    }

    std::size_t count(const std::string& name) const {
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
    }
    void clear() {
        names.clear();
        samples.clear();
        pulses.clear();
        relayed.clear();
        hostStream.clear();
        messages.clear();
    }

    std::vector<std::string> names;
    std::vector<HeadSample> samples;
    std::vector<HeadPulse> pulses;
    std::vector<std::pair<std::string, std::int32_t>> relayed;
    std::vector<std::string> hostStream;
    std::vector<std::wstring> messages;
    std::function<void()> onHeadSettingsChanged;
    std::function<void()> onSensorChanged;
    std::function<void(const HeadSample&)> onSample;

private:
    struct StartedTimer {
        Callback callback;
        std::uint32_t intervalMs;
        bool repeat;
    };
    std::map<std::uint64_t, StartedTimer> timers;

    void record(const std::string& name) { names.push_back(name); }
};
