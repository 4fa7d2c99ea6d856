// The factory table makes every kind of element from its type text, in the order of the kinds'
// table, and each element starts with its kind's layers and ticks.
#include <gtest/gtest.h>

#include <string>

#include "meter/ui/ScriptContext.h"
#include "meter/ui/elements/ElementKinds.h"
#include "meter/ui/elements/ScriptGuiElement.h"
#include "meter/ui/layout/ElementFactories.h"
#include "meter/ui/tests/ScriptTestSupport.h"

namespace {

TEST(ElementFactories, EveryKindHasItsRowInTheOrderOfTheKinds) {
    scripttest::RecordingUiServices services;
    Ui::ScriptContext context(&services);
    const auto rows = Ui::elementFactories();
    ASSERT_EQ(rows.size(), Ui::elementKinds::all.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Ui::ElementKind& kind = *Ui::elementKinds::all[i];
        const std::string type(kind.type.begin(), kind.type.end());
        SCOPED_TRACE(type);
        EXPECT_EQ(rows[i].name, kind.type);
        const Ui::ElementFactoryEntry* row = Ui::findElementFactory(kind.type);
        ASSERT_EQ(row, &rows[i]);
        const std::unique_ptr<Ui::ScriptGuiElement> element = row->create(L"E", nullptr, &context);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->layer(), kind.layer);
        EXPECT_EQ(element->animated(), kind.animated);
    }
    EXPECT_EQ(Ui::findElementFactory(L"Gauge"), nullptr);
    EXPECT_EQ(Ui::findElementFactory(L"text"), nullptr);
}

}  // namespace
