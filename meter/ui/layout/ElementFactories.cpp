/*
 * Maps the text that names an element's kind to a function that builds such an element. Each row
 * pairs the type text an element class declares in its `kind` member with one instantiation of a
 * maker template, so a class fits the table if it has that member and the common three-argument
 * constructor. The rows are compile-time constants with static storage, so the span and the row
 * pointers handed out stay valid for the whole run.
 */
#include "meter/ui/layout/ElementFactories.h"

#include "meter/ui/elements/ScriptBarchartElement.h"
#include "meter/ui/elements/ScriptBorderElement.h"
#include "meter/ui/elements/ScriptEditElement.h"
#include "meter/ui/elements/ScriptImageElement.h"
#include "meter/ui/elements/ScriptLcdTestElement.h"
#include "meter/ui/elements/ScriptLineGraphElement.h"
#include "meter/ui/elements/ScriptListElement.h"
#include "meter/ui/elements/ScriptMenuElement.h"
#include "meter/ui/elements/ScriptMenubarElement.h"
#include "meter/ui/elements/ScriptNeedleElement.h"
#include "meter/ui/elements/ScriptPositionElement.h"
#include "meter/ui/elements/ScriptPowerStatusElement.h"
#include "meter/ui/elements/ScriptPulseChartElement.h"
#include "meter/ui/elements/ScriptReadingElement.h"
#include "meter/ui/elements/ScriptSettingsElement.h"
#include "meter/ui/elements/ScriptSpecialTextElement.h"
#include "meter/ui/elements/ScriptStabilityElement.h"
#include "meter/ui/elements/ScriptTextElement.h"

namespace Ui {

namespace {

// Every instantiation has the same signature, which lets them share one column of plain function
// pointers. The caller becomes the sole owner of the new element.
template <class Kind>
std::unique_ptr<ScriptGuiElement> makeElement(const std::wstring& name, LayoutInterface* layout,
                                              ScriptContext* context) {
    return std::make_unique<Kind>(name, layout, context);
}

// A class's row: its kind's type text and its maker.
template <class Kind>
constexpr ElementFactoryEntry row() {
    return ElementFactoryEntry{Kind::kind.type, &makeElement<Kind>};
}

// In the order of the kinds' table (elementKinds::all).
constexpr ElementFactoryEntry factories[] = {
    row<ScriptTextElement>(),      row<ScriptPowerStatusElement>(), row<ScriptMenubarElement>(),
    row<ScriptMenuElement>(),      row<ScriptBorderElement>(),      row<ScriptImageElement>(),
    row<ScriptReadingElement>(),   row<ScriptBarchartElement>(),    row<ScriptSpecialTextElement>(),
    row<ScriptSettingsElement>(),  row<ScriptNeedleElement>(),      row<ScriptPositionElement>(),
    row<ScriptLineGraphElement>(), row<ScriptStabilityElement>(),   row<ScriptLcdTestElement>(),
    row<ScriptEditElement>(),      row<ScriptListElement>(),        row<ScriptPulseChartElement>(),
};

}  // namespace

std::span<const ElementFactoryEntry> elementFactories() {
    return factories;
}

// The comparison takes the whole text, case included, so a kind that differs only in case gives
// null.
const ElementFactoryEntry* findElementFactory(std::wstring_view kind) {
    for (const ElementFactoryEntry& entry : factories) {
        if (entry.name == kind) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace Ui
