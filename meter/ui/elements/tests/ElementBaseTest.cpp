// What every element has: its layer, visibility and collapse flags, colours that follow the
// layout's, and the kinds' table.

#include <gtest/gtest.h>

#include <optional>

#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/elements/ElementKinds.h"
#include "meter/ui/elements/ScriptGuiElement.h"
#include "meter/ui/layout/ElementFactories.h"
#include "meter/ui/layout/tests/LayoutFixture.h"

namespace {

using layouttest::LayoutFixture;

// Builds a layout from a single entry and hands out its element. The entry must be named E, as
// that is the name looked up, and the reference belongs to the layout, so take it anew after each
// build.
class ElementBase : public LayoutFixture {
protected:
    Ui::ScriptGuiElement& element(const std::string& entry) {
        buildEntries("[" + entry + "]");
        Ui::ScriptGuiElement* found = m_layout->findElement(L"E");
        EXPECT_NE(found, nullptr);
        return *found;
    }
};

TEST_F(ElementBase, CommonProperties) {
    // Layer 1 is the background and 2 the foreground. IsCollapsed acts on both directions even
    // where IsHCollapsed is false. Collapsing one direction is enough to make the element
    // invisible, though only that side of its size becomes 0: a thickness of 5 collapsed across
    // gives 0 x 5. A case without a size skips the size check.
    struct Case {
        const char* name;
        std::string entry;
        int layer;
        bool visible;
        std::optional<SIZE> size;  // the layout size when offered 100 x 50
    } const cases[] = {
        {"nothing given", R"({"Name": "E", "Type": "Border", "Thickness": 5})", 1, true,
         SIZE{5, 5}},
        {"a text on the foreground", R"({"Name": "E", "Type": "Text", "Layer": "Foreground"})", 2,
         true, std::nullopt},
        {"a border on the background", R"({"Name": "E", "Type": "Border", "Layer": "Background"})",
         1, true, SIZE{1, 1}},
        {"invisible", R"({"Name": "E", "Type": "Border", "Thickness": 5, "IsVisible": false})", 1,
         false, SIZE{5, 5}},
        {"collapsed both ways",
         R"({"Name": "E", "Type": "Border", "Thickness": 5, "IsCollapsed": true,
           "IsHCollapsed": false})",
         1, false, SIZE{0, 0}},
        {"collapsed across",
         R"({"Name": "E", "Type": "Border", "Thickness": 5, "IsHCollapsed": true})", 1, false,
         SIZE{0, 5}},
        {"collapsed down",
         R"({"Name": "E", "Type": "Border", "Thickness": 5, "IsVCollapsed": true})", 1, false,
         SIZE{5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ui::ScriptGuiElement& e = element(c.entry);
        EXPECT_EQ(e.layer(), c.layer);
        EXPECT_EQ(e.isVisible(), c.visible);
        if (c.size) {
            const cegui::ScreenDc dc;
            EXPECT_EQ(e.layoutSize(dc, 100, 50), *c.size);
        }
    }
}

TEST_F(ElementBase, ErrorsOfTheCommonProperties) {
    // Layer names are matched with their case, and a value of the wrong type is refused, not
    // converted: neither 2 for a layer nor "yes" for a flag is taken.
    const std::pair<std::string, std::string> cases[] = {
        {R"([{"Name": "E", "Type": "Border", "Layer": "foreground"}])",
         "Invalid value for 'Layer'"},
        {R"([{"Name": "E", "Type": "Border", "Layer": 2}])", "Element not present or wrong type"},
        {R"([{"Name": "E", "Type": "Border", "IsVisible": "yes"}])",
         "Element not present or wrong type"},
    };
    for (const auto& [entries, message] : cases) {
        SCOPED_TRACE(entries);
        EXPECT_EQ(errorOf(entries), message);
    }
}

TEST_F(ElementBase, VisibilityFollowsItsPropertyAndRepaintsTheElement) {
    // The margins of 4 and the thickness of 8 put the border at 4 to 12 both ways, which is the
    // region expected below.
    Ui::ScriptGuiElement& e =
        element(R"({"Name": "E", "Type": "Border", "Thickness": 8, "IsVisible": {"'Bind": "Shown"},
                    "Left": {"At": "Left", "Margin": 4}, "Top": {"At": "Top", "Margin": 4}})");
    EXPECT_TRUE(e.isVisible()) << "a binding's first value is the default, true";
    // The document binds to "Shown", while the context keeps the property under "$Shown".
    m_context.setValue(Ui::ScriptContextPropertyKey<bool>{L"$Shown", &m_context.properties()},
                       false);
    EXPECT_FALSE(e.isVisible());
    // Has to stop the test when nothing is pending, because the next line dereferences the
    // optional.
    ASSERT_TRUE(m_layout->pendingBackground());
    EXPECT_EQ(*m_layout->pendingBackground(), (RECT{4, 4, 12, 12}))
        << "both layers, for a background element";
}

TEST_F(ElementBase, CollapseFlagsAreTakenOnce) {
    // The bound property has no value yet when the element is built, so the flag starts as false.
    // Setting it afterwards changes nothing, unlike IsVisible: a collapse flag has to have its
    // value before the layout is built.
    Ui::ScriptGuiElement& e =
        element(R"({"Name": "E", "Type": "Border", "IsHCollapsed": {"'Bind": "Gone"}})");
    EXPECT_FALSE(e.isHCollapsed());
    m_context.setValue(Ui::ScriptContextPropertyKey<bool>{L"$Gone", &m_context.properties()}, true);
    EXPECT_FALSE(e.isHCollapsed());
}

TEST(ElementKinds, EveryKindInTheFactoryTableHasTheLayersAndTicksOfItsRow) {
    Ui::ScriptContext context(nullptr);
    // Goes from the factories to the kinds only, so a kind that has no factory is not noticed
    // here.
    for (const Ui::ElementFactoryEntry& entry : Ui::elementFactories()) {
        SCOPED_TRACE(std::string(entry.name.begin(), entry.name.end()));
        const Ui::ElementKind* kind = nullptr;
        for (const Ui::ElementKind* candidate : Ui::elementKinds::all) {
            if (candidate->type == entry.name)
                kind = candidate;
        }
        // A factory entry without a kind ends the whole test, so the entries after it are not
        // checked in that run.
        ASSERT_NE(kind, nullptr) << "a kind of the table";
        // The second argument is null, so every element in the table must be constructible without
        // it.
        const auto element = entry.create(L"E", nullptr, &context);
        EXPECT_EQ(element->layer(), kind->layer);
        EXPECT_EQ(element->animated(), kind->animated);
        EXPECT_EQ(element->name(), L"E");
    }
}

}  // namespace
