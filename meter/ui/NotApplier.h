/*
 * A callable that reads its operand afresh at each call and sets the target to the opposite.
 */
#pragma once
// "'Not": the negation of one Bool operand.

#include "meter/ui/ScriptContextPropertyKey.h"

namespace Ui {

class ScriptContext;

class NotApplier {
public:
    NotApplier(ScriptContext& owner, ScriptContextPropertyKey<bool> operand, ScriptContextPropertyKey<bool> target)
        : m_owner(&owner), m_operand(std::move(operand)), m_target(std::move(target)) {}

    void apply() const;
    void operator()() const { apply(); }

private:
    // Not owned: the context must outlive this object and its copies.
    ScriptContext* m_owner;
    ScriptContextPropertyKey<bool> m_operand;
    ScriptContextPropertyKey<bool> m_target;
};

}  // namespace Ui
