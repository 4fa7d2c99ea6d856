/*
 * Resolves what a command shows at the moment of the call: a caption or visibility held as a key
 * is read from its property set each time, so copies of a command keep following the same
 * properties.
 */
#include "meter/ui/ScriptCommand.h"

#include "meter/ui/ScriptPropertySet.h"

namespace Ui {

ScriptCommand::ScriptCommand() : m_caption(std::wstring()), m_function(DoNothing()), m_isVisible(false) {}

ScriptCommand::ScriptCommand(Caption caption, bool flag, Function function)
    : m_caption(std::move(caption)), m_function(std::move(function)), m_flag(flag), m_isVisible(true) {}

ScriptCommand::ScriptCommand(Caption caption, bool flag, Function function, bool isSubMenu,
                             ScriptContextPropertyKey<bool> visibility)
    : m_caption(std::move(caption)),
      m_function(std::move(function)),
      m_flag(flag),
      m_isSubMenu(isSubMenu),
      m_isVisible(std::move(visibility)) {}

ScriptCommand ScriptCommand::constructWithFunction(Caption caption, Function function) {
    return ScriptCommand(std::move(caption), false, std::move(function));
}

ScriptCommand::ShownCaption ScriptCommand::shownCaption() const {
    if (const auto* key = boost::get<ScriptContextPropertyKey<UiString>>(&m_caption)) {
        return currentValue(*key).text();
    }
    if (const auto* icon = boost::get<IconId>(&m_caption)) {
        return *icon;
    }
    // The reference form of boost::get throws on a mismatch, but after the two checks above only
    // the text alternative is left.
    return boost::get<std::wstring>(m_caption);
}

bool ScriptCommand::isVisible() const {
    if (const bool* literal = boost::get<bool>(&m_isVisible)) {
        return *literal;
    }
    const auto& key = boost::get<ScriptContextPropertyKey<bool>>(m_isVisible);
    // A property that is not found gives null and counts as hidden.
    const bool* current = key.propertySet->findProperty(key);
    return current && *current;
}

void ScriptCommand::run() const {
    // Calling an empty boost::function throws, so a cleared command must be caught here.
    if (m_function) {
        m_function();
    }
}

}  // namespace Ui
