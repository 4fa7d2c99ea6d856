#pragma once
// The conditional choice "'If": options in script order, each a Bool condition (none for an
// "Else") and a value; the first option that applies gives the target its value, and with none
// the target takes the type's default. Every condition and value stays watched, whichever option
// was chosen.

#include <boost/container/vector.hpp>
#include <boost/optional.hpp>

#include "meter/ui/ScriptContext.h"

namespace Ui {

template <class T>
class ScriptContext::IfApplier {
public:
    struct Option {
        boost::optional<Key<bool>> condition;
        Key<T> value;
    };

    IfApplier(ScriptContext& owner, Key<T> target) : m_owner(&owner), m_target(std::move(target)) {}

    // With a condition source: an option of that condition and the option object's "Value"; then,
    // when the object has "Else", an option without condition.
    void readOption(const ScriptRef& conditionSource, const ScriptRef& optionObject) {
        if (conditionSource.isPresent()) {
            Key<bool> condition = m_owner->getKey<bool>(conditionSource);
            m_options.push_back(Option{std::move(condition), m_owner->getKey<T>(optionObject[L"Value"])});
        }
        const ScriptRef otherwise = optionObject[L"Else"];
        if (otherwise.isPresent()) {
            m_options.push_back(Option{boost::none, m_owner->getKey<T>(otherwise)});
        }
    }

    void apply() const {
        for (const Option& option : m_options) {
            if (!option.condition || *option.condition->propertySet->findProperty(*option.condition)) {
                m_owner->setValue(m_target, *option.value.propertySet->findProperty(option.value));
                return;
            }
        }
        m_owner->setDefault(m_target);
    }

    // Registers the connection on every input, option by option: condition, then value.
    void connect(const ScriptContextOnChangedConnection& connection) const {
        for (const Option& option : m_options) {
            if (option.condition) {
                m_owner->addListener(connection, *option.condition);
            }
            m_owner->addListener(connection, option.value);
        }
    }

    void operator()() const { apply(); }

private:
    ScriptContext* m_owner;
    boost::container::vector<Option> m_options;
    Key<T> m_target;
};

}  // namespace Ui
