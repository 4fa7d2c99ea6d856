#pragma once
// "'And" (Neutral = true) and "'Or" (Neutral = false) over a list of Bool operands: the result is
// the neutral value unless an operand differs from it; the first such operand decides. An empty
// list gives the neutral value.

#include "meter/ui/ScriptContext.h"

namespace Ui {

template <bool Neutral>
class AndOrApplier {
public:
    AndOrApplier(ScriptContext& owner, ScriptContextArrayPropertyKey<bool> operands,
                 ScriptContextPropertyKey<bool> target)
        : m_owner(&owner), m_operands(std::move(operands)), m_target(std::move(target)) {}

    void apply() const {
        bool result = Neutral;
        for (const bool operand : m_owner->getArray(m_operands)) {
            if (operand != Neutral) {
                result = operand;
                break;
            }
        }
        m_owner->setValue(m_target, result);
    }

    void operator()() const { apply(); }

private:
    ScriptContext* m_owner;
    ScriptContextArrayPropertyKey<bool> m_operands;
    ScriptContextPropertyKey<bool> m_target;
};

}  // namespace Ui
