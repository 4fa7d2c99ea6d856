#pragma once
// The index choice {"'[]": candidates, "Index": number}: writes the candidate that the Index
// property (truncated toward zero) selects into its anonymous target property, and runs again
// whenever the Index or a candidate changes.

#include <cmath>
#include <string>

#include "meter/ui/ScriptContext.h"
#include "platform/kernel/Debug.h"

namespace Ui {

template <class T>
class ScriptContext::IndexApplier {
public:
    IndexApplier(ScriptContext& owner, ArrayKey<T> values, Key<double> index, Key<T> target, std::wstring path)
        : m_owner(&owner),
          m_values(std::move(values)),
          m_index(std::move(index)),
          m_target(std::move(target)),
          m_path(std::move(path)) {}

    // An index outside the candidates (a screen may set any number) is reported like a script
    // error, and the target takes the type's default instead of a value read past the list. It
    // does not throw: it runs inside the context's notification pass.
    void apply() const {
        const ScriptContextArrayProperty<T> candidates = m_owner->getArray(m_values);
        const double index = std::trunc(*m_index.propertySet->findProperty(m_index));
        if (!(index >= 0.0 && index < candidates.size())) {
            NKDbgPrintfW(L"UiScript: Element '%s' index out of range\r\n", m_path.c_str());
            ScriptError::report("Index out of range");
            m_owner->setDefault(m_target);
            return;
        }
        m_owner->setValue(m_target, candidates[static_cast<int>(index)]);
    }

    void operator()() const { apply(); }

private:
    ScriptContext* m_owner;
    ArrayKey<T> m_values;
    Key<double> m_index;
    Key<T> m_target;
    std::wstring m_path;
};

}  // namespace Ui
