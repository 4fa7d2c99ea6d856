/*
 * Reads the operand through its own property set, not the owner.
 */
#include "meter/ui/NotApplier.h"

#include "meter/ui/ScriptContext.h"

namespace Ui {

void NotApplier::apply() const { m_owner->setValue(m_target, !*m_operand.propertySet->findProperty(m_operand)); }

}  // namespace Ui
