#pragma once
// What the host-command manager asks of the rest of the instrument: remote control, the keypad,
// the head's stream modes, zeroing, the measuring mode, head power, restarts, and a few battery
// and logging queries it shares with the screens. Implemented by the mediator (Brain); every
// operation runs on the main thread and returns before the head has answered. It also owns the
// manager's timers.

#include <cstdint>
#include <optional>
#include <string>

#include "meter/core/TimerInterface.h"

class PcCommsManagerOutInterface : public virtual TimerInterface {
public:
    // Hands a host's head command to the head relay; the head's reply comes back through
    // PcCommsManager::sendPassThroughReply with the same port, a failed exchange through
    // PcCommsManager::sendAnalogModuleError.
    virtual void sendPcMessageToAnalogModule(const std::string& text, std::uint32_t port) = 0;
    // On: the head link in PC control mode and the remote-control screen. Off: out of PC control,
    // the screens back at their start, the head link and the per-head state reset.
    virtual void setPcControl(bool on) = 0;
    virtual void freezeKeypad(bool frozen) = 0;
    virtual void setDefaultStreamMode(bool on) = 0;
    // Readings streamed to the host (exposure modes start and stop their handling first).
    virtual void setPcContinuousSendMode(bool on) = 0;
    virtual void restartHead() = 0;
    virtual void restartApplication() = 0;
    virtual void setHeadPower(bool on) = 0;
    virtual std::int32_t batteryValue() = 0;
    // The power manager's status; powerNoBattery until its first evaluation.
    virtual std::int32_t batteryLevelIndex() = 0;
    virtual bool isChargerDisabled() = 0;
    virtual void setChargerDisabled(bool disabled) = 0;
    // "SENSOR CHANGED", "FILTER CHANGED" or empty; clears the report and stops the reminder.
    virtual std::string takeHeadEventText() = 0;
    // Mode 0 asks, 1 shows the instrument settings (both answered at once); a real mode goes to
    // the head for `port` and is answered by the head (no value).
    virtual std::optional<std::int32_t> setMeasuringModeFromHost(std::int32_t mode, std::uint32_t port) = 0;
    // False while a zeroing runs; else shows the zeroing screen and starts one.
    virtual bool startZeroingFromHost() = 0;
    // The zeroing state afterwards: 0 not started, 1 in progress, 2 aborted, 3 completed and
    // saved, 4 completed, not saved, 5 failed.
    virtual std::int32_t abortZeroingFromHost() = 0;
    virtual std::int32_t saveZeroingFromHost() = 0;
    virtual std::int32_t zeroingState() = 0;
    virtual bool isUsbSupported() = 0;
    // Makes sure the log folder exists; false (and an empty path) when none could be made.
    virtual bool logFolder(std::wstring& path) = 0;
    virtual void usbConnectionChanged(bool connected) = 0;
    virtual std::int32_t headType() = 0;
    virtual std::int32_t measuringMode() = 0;

protected:
    ~PcCommsManagerOutInterface() = default;
};
