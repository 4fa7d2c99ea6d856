/*
 * Turns a list of screen parameters into script context properties and wires the way back. `apply`
 * visits each parameter's variant with an `Applier`, which sets the property and, for a plain
 * value with an identity, subscribes to it; a later change posts the new value as a message.
 * Commands are wrapped in functions that post their index instead. Connections add up in
 * `m_connections` over repeated calls of `apply` until `clear` drops them.
 */
#include "meter/ui/module/ScreenParamBinder.h"

#include <boost/container/vector.hpp>

#include "meter/ui/ScriptContext.h"

namespace Ui {

namespace {

// Script properties hold lists as boost vectors, while parameters carry them as std::vector.
template <class T>
boost::container::vector<T> toScriptList(const std::vector<T>& values) {
    return boost::container::vector<T>(values.begin(), values.end());
}

// What a reported property's value becomes in the answer: the alternative it came from.
template <class T>
T toParameterValue(const T& value) {
    return value;
}
// The more specialised overload is chosen for lists and undoes toScriptList(); other values pass
// through the one above unchanged.
template <class T>
std::vector<T> toParameterValue(const boost::container::vector<T>& values) {
    return std::vector<T>(values.begin(), values.end());
}

}  // namespace

// Sets one parameter's property by its alternative.
struct ScreenParamBinder::Applier {
    using result_type = void;
    ScreenParamBinder& binder;
    ScriptContext& context;
    const ScreenParam& parameter;

    void operator()(PowerStatus value) const { setReported(value); }
    void operator()(const UiString& value) const { setReported(value); }
    void operator()(double value) const { setReported(value); }
    void operator()(const std::vector<double>& value) const { setReported(toScriptList(value)); }
    void operator()(bool value) const { setReported(value); }
    void operator()(const ScreenParamValue::NumberFormatter& value) const { setReported(value); }
    void operator()(const std::vector<UiString>& value) const { setReported(toScriptList(value)); }
    void operator()(CTimeStamp value) const { setReported(value); }

    void operator()(const Command& command) const {
        context.setProperty(parameter.name, scriptCommand(command));
    }
    // An absent command still sets the property, to an empty ScriptCommand, so no command of an
    // earlier screen stays behind under that name.
    void operator()(const boost::optional<Command>& command) const {
        context.setProperty(parameter.name, command ? scriptCommand(*command) : ScriptCommand());
    }
    void operator()(const std::vector<Command>& commands) const {
        boost::container::vector<ScriptCommand> list;
        for (const Command& command : commands) {
            list.push_back(scriptCommand(command));
        }
        context.setProperty(parameter.name, list);
    }

    // The subscription comes after the value, so that setting it reports nothing.
    template <class T>
    void setReported(const T& value) const {
        const ScriptContextPropertyKey<T> key = context.setProperty(parameter.name, value);
        if (!parameter.identity) {
            return;
        }
        // Copied for the callback, which runs after this Applier is gone and so must not capture
        // `this` or the parameter.
        const Post post = binder.m_post;
        const void* identity = parameter.identity;
        binder.m_connections.push_back(context.connect(key, [post, key, identity] {
            post(std::make_unique<FromUiModule::ScreenParamChanged>(
                ScreenParamValue(toParameterValue(currentValue(key))), identity));
        }));
    }

    ScriptCommand scriptCommand(const Command& command) const {
        const Post post = binder.m_post;
        const int index = command.index;
        return ScriptCommand(command.caption, command.flag, [post, index] {
            post(std::make_unique<FromUiModule::CommandSelected>(index));
        });
    }
};

void ScreenParamBinder::apply(ScriptContext& context, const std::vector<ScreenParam>& parameters) {
    // Must live until the loop has ended, so that the freeze covers the whole list.
    const ScriptContext::FreezeGuard freeze(context);
    for (const ScreenParam& parameter : parameters) {
        boost::apply_visitor(Applier{*this, context, parameter}, parameter.value.value());
    }
}

}  // namespace Ui
