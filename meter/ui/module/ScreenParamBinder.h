#pragma once
// Applies screen parameters to the script context: each becomes the property "$" + name of the
// script type of its alternative, the whole list under one freeze, so that every element is told
// once. A screen's command becomes a script command whose function reports its index back; a
// parameter with an identity gets a subscription that reports each later change of its property
// (commands are never reported). The subscriptions last until the next screen clears them.
// Everything runs on the "UI" thread.

#include <functional>
#include <memory>
#include <vector>

#include "meter/ui/FromUiModule.h"
#include "meter/ui/ScreenParam.h"
#include "meter/ui/ScriptContextOnChangedConnection.h"

namespace Ui {

class ScriptContext;

class ScreenParamBinder {
public:
    // How answers go to the screen-state machine.
    using Post = std::function<void(std::unique_ptr<FromUiModule::Message>)>;

    explicit ScreenParamBinder(Post post) : m_post(std::move(post)) {}

    void apply(ScriptContext& context, const std::vector<ScreenParam>& parameters);
    void clear() { m_connections.clear(); }

private:
    struct Applier;

    Post m_post;
    std::vector<ScriptContextOnChangedConnection> m_connections;
};

}  // namespace Ui
