#pragma once
// The answers of the display module to the screen-state machine. Each carries the sequence number
// of the last request the display took, so that answers about a screen that is gone are dropped.

#include <cstdint>

#include "meter/ui/ScreenParam.h"

namespace FromUiModule {

class PowerKeyHold;
class ScreenParamChanged;
class CommandSelected;
class SetScreenRequest;

class Message {
public:
    class Handler {
    public:
        virtual void handlePowerKeyHold(const PowerKeyHold& message) = 0;
        virtual void screenParamChanged(const ScreenParamChanged& message) = 0;
        virtual void commandSelected(const CommandSelected& message) = 0;
        virtual void setScreenRequest(const SetScreenRequest& message) = 0;

    protected:
        ~Handler() = default;
    };

    virtual ~Message() = default;
    virtual void accept(Handler& handler) const = 0;

    std::uint32_t sequence = 0;
};

// The Power key has been held for a second.
class PowerKeyHold final : public Message {
public:
    void accept(Handler& handler) const override { handler.handlePowerKeyHold(*this); }
};

// A reported parameter's property changed: its new value, as the alternative of the property.
class ScreenParamChanged final : public Message {
public:
    ScreenParamChanged(Ui::ScreenParamValue value, const void* identity)
        : value(std::move(value)), identity(identity) {}
    void accept(Handler& handler) const override { handler.screenParamChanged(*this); }

    Ui::ScreenParamValue value;
    const void* identity;
};

// The function of a screen's command ran.
class CommandSelected final : public Message {
public:
    explicit CommandSelected(int commandIndex) : commandIndex(commandIndex) {}
    void accept(Handler& handler) const override { handler.commandSelected(*this); }

    int commandIndex;
};

// A script command asked for a screen by name.
class SetScreenRequest final : public Message {
public:
    explicit SetScreenRequest(int screenNumber) : screenNumber(screenNumber) {}
    void accept(Handler& handler) const override { handler.setScreenRequest(*this); }

    int screenNumber;
};

}  // namespace FromUiModule
