#pragma once
// The requests of the screen-state machine to the display module. Each is a heap object that the
// sender stamps with its screen sequence number and hands, owned, to the display's queue; the
// display takes it on its "UI" thread, records its number, lets it dispatch itself and deletes it.

#include <cstdint>
#include <vector>

#include "meter/ui/ScreenParam.h"

namespace ToUiModule {

class SetOverlayView;
class KeypadFreeze;
class SetScreenParams;
class SetScreen;

class Message {
public:
    class Handler {
    public:
        virtual void handle(const SetOverlayView& message) = 0;
        virtual void handle(const KeypadFreeze& message) = 0;
        virtual void handle(const SetScreenParams& message) = 0;
        virtual void handle(const SetScreen& message) = 0;

    protected:
        ~Handler() = default;
    };

    virtual ~Message() = default;
    virtual void accept(Handler& handler) const = 0;

    std::uint32_t sequence = 0;
};

// Pushes the overlay view of the screen number as the start of a new set of overlays.
class SetOverlayView final : public Message {
public:
    explicit SetOverlayView(int screenNumber = 1) : screenNumber(screenNumber) {}
    void accept(Handler& handler) const override { handler.handle(*this); }

    int screenNumber;
};

class KeypadFreeze final : public Message {
public:
    explicit KeypadFreeze(bool freeze) : freeze(freeze) {}
    void accept(Handler& handler) const override { handler.handle(*this); }

    bool freeze;
};

// Applies parameters to the view shown; with relayout, every layer is laid out again.
class SetScreenParams final : public Message {
public:
    SetScreenParams() = default;
    SetScreenParams(std::vector<Ui::ScreenParam> parameters, bool relayout)
        : parameters(std::move(parameters)), relayout(relayout) {}
    void accept(Handler& handler) const override { handler.handle(*this); }

    std::vector<Ui::ScreenParam> parameters;
    bool relayout = false;
};

// Shows the view of the screen number with the given parameters in place of everything shown.
class SetScreen final : public Message {
public:
    explicit SetScreen(int screenNumber = 1, std::vector<Ui::ScreenParam> parameters = {})
        : screenNumber(screenNumber), parameters(std::move(parameters)) {}
    void accept(Handler& handler) const override { handler.handle(*this); }

    int screenNumber;
    std::vector<Ui::ScreenParam> parameters;
};

}  // namespace ToUiModule
