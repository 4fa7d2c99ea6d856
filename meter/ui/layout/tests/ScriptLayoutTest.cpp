// The script layout: its "Keys", the paint order of its elements, its colours and relayout.

#include <gtest/gtest.h>

#include "meter/resources/ProgramResources.h"
#include "meter/ui/Keys.h"
#include "meter/ui/Window.h"
#include "meter/ui/elements/ScriptMenuElement.h"
#include "meter/ui/layout/tests/LayoutFixture.h"
#include "platform/user/Screen.h"

namespace {

using layouttest::LayoutFixture;

// Painting comes from window messages, so a test empties the queue here before it reads a pixel.
// PeekMessageW returns at once when nothing is left, where GetMessageW would block.
void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

// The pixels lie in rows of 320: (11, 11) is index 11 * 320 + 11 = 3531. The coordinates are not
// checked.
COLORREF screenPixel(int x, int y) {
    return platform::user::Screen::instance().pixels()[y * 320 + x];
}

class ScriptLayoutTest : public LayoutFixture {
protected:
    // The screen is one shared instance, so pixels painted by an earlier test must go first.
    void SetUp() override {
        registerProgramResources();
        platform::user::Screen::instance().clear();
    }
    // The window goes while the layout it points to still exists; the pump then takes out messages
    // that would otherwise wait for the next test.
    void TearDown() override {
        m_window.reset();
        pump();
    }

    // The window gets a plain pointer and the fixture keeps ownership, so build() must come first
    // and the layout must stay until the window is gone.
    void show(const RECT& at = RECT{0, 0, 320, 240}) {
        m_window = std::make_unique<Ui::Window>(at.left, at.top, at.right, at.bottom);
        m_window->setLayout(m_layout.get());
        pump();
    }
    int selected() const {
        return static_cast<Ui::ScriptMenuElement*>(m_layout->findElement(L"M"))->selected();
    }

    std::unique_ptr<Ui::Window> m_window;
};

// A menu of three rows that takes Up, Down, Right and Enter.
const char* const menu =
    R"({"Name": "M", "Type": "Menu", "Commands": [{"Caption": "a"}, {"Caption": "b"},
    {"Caption": "c"}]})";

// Of the two "Right" entries the later one wins. Without their entries, "Enter" and "Right" would
// go to the menu, which takes them too.
TEST_F(ScriptLayoutTest, ViewKeysBeatTheElementsThatTakeTheKeys) {
    load(std::string(R"("Keys": [
        {"Key": "Enter", "Command": {"Function": "SetView", "ViewName": "First"}},
        {"Key": "Right", "Command": {"Function": "SetView", "ViewName": "Earlier"}},
        {"Key": "Right", "Command": {"Function": "SetView", "ViewName": "Later"}},
        {"Key": "Up"}],
        "Layout": [)") +
         menu + "]");
    Ui::ScriptLayout& layout = build();
    EXPECT_EQ(layout.keyElement(Ui::keyDown), layout.findElement(L"M"));

    layout.handleKey(Ui::keyDown);
    EXPECT_EQ(selected(), 1) << "a key without a view command goes to its element";
    layout.handleKey(Ui::keyEnter);
    layout.handleKey(Ui::keyRight);
    EXPECT_EQ(m_services.calls(), (std::vector<std::string>{"setView First", "setView Later"}));
    // Had Up reached the menu, the selection would have moved from 1 back to 0.
    layout.handleKey(Ui::keyUp);
    EXPECT_EQ(selected(), 1) << "an entry without a command still takes the key from the element";
    // This key is neither in "Keys" nor taken by the menu, so nothing more is recorded.
    layout.handleKey(Ui::softKey1);
    EXPECT_EQ(m_services.calls().size(), 2u);
}

TEST_F(ScriptLayoutTest, AnInvisibleOrCollapsedElementIgnoresItsKeys) {
    for (const char* hidden : {R"("IsVisible": false)", R"("IsCollapsed": true)"}) {
        SCOPED_TRACE(hidden);
        load(std::string(R"("Layout": [{"Name": "M", "Type": "Menu", "Commands": [{"Caption": "a"},
            {"Caption": "b"}], )") +
             hidden + "}]");
        // The menu has two rows, so a Down that reached it would select 1.
        build().handleKey(Ui::keyDown);
        EXPECT_EQ(selected(), 0);
    }
}

TEST_F(ScriptLayoutTest, ErrorsOfTheKeys) {
    const std::pair<std::string, std::string> cases[] = {
        {R"("Keys": [{"Key": "enter"}], "Layout": [])", "UiScriptLayout: Unknown 'Key'"},
        {R"("Keys": [{"Command": {}}], "Layout": [])", "Element not present or wrong type"},
        {R"("Keys": {"Key": "Up"}, "Layout": [])", "Element not array"},
    };
    for (const auto& [members, message] : cases) {
        SCOPED_TRACE(members);
        load(members);
        // The inner catch checks the text and throws again, so that the outer check still sees the
        // exception; a build that raises nothing fails at the outer check.
        EXPECT_THROW(
            {
                try {
                    build();
                } catch (const Ui::ScriptError& error) {
                    EXPECT_EQ(error.what(), message);
                    throw;
                }
            },
            Ui::ScriptError);
    }
}

// The three elements fill the same area and are defined in the order b, c, a. As COLORREF values
// their colours are red, green and blue (65280 is 0x00FF00, green), so painting in definition
// order would leave blue on top, while name order leaves green.
TEST_F(ScriptLayoutTest, ElementsArePaintedInTheOrderOfTheirNames) {
    load(R"("Layout": [
        {"Name": "b", "Type": "Border", "Filled": true, "BackColor": 255, "ForeColor": 255},
        {"Name": "c", "Type": "Border", "Filled": true, "BackColor": 65280, "ForeColor": 65280},
        {"Name": "a", "Type": "Border", "Filled": true, "BackColor": 16711680, "ForeColor": 16711680}])");
    Ui::ScriptLayout& layout = build();
    ASSERT_EQ(layout.entries().size(), 3u);
    EXPECT_EQ(layout.entries()[0].element, layout.findElement(L"a"));
    EXPECT_EQ(layout.entries()[1].element, layout.findElement(L"b"));
    EXPECT_EQ(layout.entries()[2].element, layout.findElement(L"c"));
    show();
    EXPECT_EQ(screenPixel(160, 120), RGB(0, 255, 0)) << "c, painted last";
}

// Frame has a near edge on both axes, so it is 4 x 4 at (10, 10) and the pixel (11, 11) lies on
// it, while (50, 50) shows bare layout background. "Back" and "Fore" are bound to the context
// properties "$Back" and "$Fore".
TEST_F(ScriptLayoutTest, BoundColoursRepaintTheWholeWindowAndAreTheElementsDefaults) {
    load(R"("BackColor": {"'Bind": "Back"}, "ForeColor": {"'Bind": "Fore"},
        "Layout": [{"Name": "Frame", "Type": "Border", "Thickness": 4, "Left": {"At": "Left", "Margin": 10},
                    "Top": {"At": "Top", "Margin": 10}}])");
    build();
    show(RECT{0, 0, 100, 100});
    EXPECT_EQ(screenPixel(50, 50), RGB(255, 255, 255)) << "white by default";
    EXPECT_EQ(screenPixel(11, 11), RGB(0, 0, 0)) << "black by default";

    m_context.setValue(Ui::ScriptContextPropertyKey<DWORD>{L"$Back", &m_context.properties()},
                       DWORD{RGB(0, 0, 255)});
    pump();
    EXPECT_EQ(screenPixel(50, 50), RGB(0, 0, 255));
    m_context.setValue(Ui::ScriptContextPropertyKey<DWORD>{L"$Fore", &m_context.properties()},
                       DWORD{RGB(255, 0, 0)});
    pump();
    EXPECT_EQ(screenPixel(11, 11), RGB(255, 0, 0)) << "the frame follows the layout's ForeColor";
}

TEST_F(ScriptLayoutTest, RelayoutMovesWhatMovedAndPaintsItThere) {
    load(R"("Layout": [
        {"Name": "Label", "Type": "Text", "Text": {"'Bind": "Label"}, "Left": {"At": "Left"}, "Top": {"At": "Top"},
         "ShrinkToFit": true},
        {"Name": "Mark", "Type": "Border", "Thickness": 6, "Filled": true, "Left": {"At": "Right", "Of": "Label"},
         "Top": {"At": "Top"}}])");
    Ui::ScriptLayout& layout = build();
    show();
    const RECT before = layout.elementRect(layout.findElement(L"Mark"));
    m_context.setValue(
        Ui::ScriptContextPropertyKey<Ui::UiString>{L"$Label", &m_context.properties()},
        Ui::UiString(L"a much longer label"));
    layout.relayout();
    pump();
    const RECT after = layout.elementRect(layout.findElement(L"Mark"));
    // The width of a text depends on the font, so only a lower bound is checked; Mark's own width
    // stays exactly its thickness.
    EXPECT_GT(after.left, before.left + 50);
    EXPECT_EQ(after.right - after.left, 6);
    EXPECT_EQ(*layout.frameRect(L"Mark"), after);
    // This is the middle of the 6 x 6 mark at its new place.
    EXPECT_EQ(screenPixel(after.left + 3, 3), RGB(0, 0, 0)) << "painted where it now lies";
}

TEST_F(ScriptLayoutTest, ElementPointsAndPartsAreRelativeToTheElement) {
    load(
        R"("Layout": [{"Name": "B", "Type": "Border", "Thickness": 10, "Left": {"At": "Left", "Margin": 30},
        "Top": {"At": "Top", "Margin": 20}}])");
    Ui::ScriptLayout& layout = build();
    Ui::ScriptGuiElement* element = layout.findElement(L"B");
    // B's corner is (30, 20), so (1, 2) becomes (31, 22); the window's corner (100, 50) is added
    // once there is a window.
    EXPECT_EQ(layout.elementToScreen(element, POINT{1, 2}), (POINT{31, 22})) << "without a window";
    show(RECT{100, 50, 300, 200});
    EXPECT_EQ(layout.elementToScreen(element, POINT{1, 2}), (POINT{131, 72}));
    layout.invalidateElementRect(element, RECT{1, 1, 3, 3});
    // Read before any further pump, so that painting cannot use up the pending area. The rectangle
    // is in layout coordinates, without the window's corner.
    EXPECT_EQ(*layout.pendingForeground(), (RECT{31, 21, 33, 23}));
}

}  // namespace
