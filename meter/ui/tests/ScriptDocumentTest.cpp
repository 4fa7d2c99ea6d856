// A whole screen's worth of script, read the way the display module and its elements read it:
// resources applied, every element property turned into a key, commands parsed and run, screen
// parameters set under one freeze, a colour scheme applied over the start-up set.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "meter/ui/ScriptContext.h"
#include "meter/ui/tests/ScriptTestSupport.h"
#include "platform/kernel/Debug.h"

namespace {

using Ui::ScriptCommand;
using Ui::ScriptContext;
using Ui::ScriptContextPropertyKey;
using Ui::ScriptRef;

// The templates are nested on purpose: Label takes its font from SmallFont, and SoftKeys is an
// array instead of an object. Names under 'Bind refer to properties that the tests set later,
// while names under 'Resource refer to entries of the applied sets.
const char* const sampleDocument = R"({
  "Templates": {
    "SmallFont": {"Name": "Arial", "Weight": "Normal", "Height": 12},
    "Label": {"Font": {"'Template": "SmallFont"}, "TextAlign": "Center"},
    "SoftKeys": [ {"Name": "Bar", "Type": "Menubar", "Commands": {"'Bind": "SoftKeys"}} ]
  },
  "Resources": {
    "StartupSets": ["Base"],
    "Sets": {
      "Base": {
        "Fore": {"Type": "Color", "Value": 0},
        "Levels": {"Type": "Color[]", "Value": [255, {"R": 0, "G": 160, "B": 0}, 16711680]}
      },
      "ColorScheme 1": {"Fore": {"Type": "Color", "Value": 16777215}}
    }
  },
  "Views": {
    "TestScreen": {
      "BackColor": {"R": 255, "G": 255, "B": 255},
      "ForeColor": {"'Resource": "Fore"},
      "Keys": [ {"Key": "Enter", "Command": {"Function": "SetProperty", "Name": "Mode", "Type": "Number", "Value": 2}} ],
      "Layout": [
        {"Name": "Title", "Type": "Text", "'Template": "Label", "Text": {"'String": 10047}, "Top": {"At": "Top", "Margin": 2}, "VAlign": "Top"},
        {"Name": "Value", "Type": "Reading", "Top": {"At": "Bottom", "Of": "Title"}, "Bottom": {"At": "Bottom", "Margin": 40},
         "Text": {"'Bind": "ReadingText"}, "Units": {"'Bind": "ReadingUnits"}, "Fit": "-888.8", "UnitsFit": "mW",
         "ReadingLevel": {"'If": {"'Bind": "OverRange"}, "Value": 1, "Else": 0}, "LevelColors": {"'Resource": "Levels"}},
        {"Name": "Bars", "Type": "Barchart", "Left": {"At": "Left", "Margin": 3}, "Right": {"At": "Right", "Margin": 3},
         "Top": {"At": "Bottom", "Of": "Value"}, "VAlign": "Top", "ScaleMin": 0, "ScaleMax": 100,
         "Value": {"'Bind": "BarValue"}, "LevelColors": []},
        {"Name": "Frame", "Type": "Border", "Thickness": 2, "IsVisible": {"'Not": {"'Bind": "Hide"}}}
      ],
      "MenuPanelLayout": {"'Template": "SoftKeys"}
    }
  },
  "OverlayViews": {
    "Popup": {"HAlign": "Menu", "VAlign": "Menu", "MenuPanelLayout": [],
      "Layout": [ {"Name": "Menu", "Commands": [
          {"Caption": "Back", "Function": "PopOverlayView"},
          {"Caption": "More", "IsSubMenu": true, "Function": "PushOverlayView", "ViewName": "Popup", "NewSet": false},
          [ {"Function": "PopOverlayViewSet"}, {"Function": "SetScreen", "ScreenName": "MainMenu"} ]
        ], "SelectedIndex": {"'Bind": "PopupIndex"}} ] }
  }
})";

// The key must name an entry that holds a value, as the lookup result is dereferenced unchecked.
// The reference follows later assignments to the property.
template <class T>
const T& valueOf(const ScriptContextPropertyKey<T>& key) {
    return *key.propertySet->findProperty(key);
}

class ScriptDocumentTest : public testing::Test {
protected:
    ScriptDocumentTest() : document(sampleDocument) {
        // Applies the sets in the order listed. Base is the one entry, so Fore starts as 0 and the
        // colour scheme waits until a test applies it. The members are already built when this
        // body runs, which the callback depends on.
        document[L"Resources"][L"StartupSets"].requireElements([&](const ScriptRef& set) {
            context.applyResourceSet(document[L"Resources"][L"Sets"][set.asString().c_str()]);
        });
    }

    // The layout entry of that name, as a layout walks them.
    ScriptRef element(const ScriptRef& layout, const std::wstring& name) {
        // The walk doesn't stop at a match, so with duplicate names the last entry wins. Without a
        // match the default reference is returned.
        ScriptRef found;
        layout.requireElements([&](const ScriptRef& entry) {
            if (entry[L"Name"].tryString() == name) {
                found = entry;
            }
        });
        return found;
    }

    scripttest::TestDocument document;
    scripttest::RecordingUiServices services;
    ScriptContext context{&services};
};

TEST_F(ScriptDocumentTest, AViewsPropertiesBecomeKeysThatFollowTheScreen) {
    const ScriptRef view = document[L"Views"][L"TestScreen"];
    const ScriptRef layout = view[L"Layout"];

    const auto back = context.getKey<DWORD>(view[L"BackColor"]);
    const auto fore = context.getKey<DWORD>(view[L"ForeColor"]);
    // The three colour parts of 255 pack into 0xFFFFFF; ForeColor comes from the resource Fore,
    // which Base sets to 0.
    EXPECT_EQ(valueOf(back), 0xFFFFFFu);
    EXPECT_EQ(valueOf(fore), 0u);

    // The title's font and alignment come from templates two levels down.
    const ScriptRef title = element(layout, L"Title");
    // The path records the template it went through, so a message about this element can point to
    // where the value was written.
    EXPECT_EQ(title[L"Font"].path(), L":Views:TestScreen:Layout[0]:'Template{Label}:Font");
    const auto font = context.getKey<LOGFONTW>(title[L"Font"]);
    // A script height of 12 becomes -12, which in a LOGFONT asks for character height rather than
    // cell height; the weight Normal becomes 400.
    EXPECT_EQ(valueOf(font).lfHeight, -12);
    EXPECT_EQ(valueOf(font).lfWeight, 400);
    EXPECT_EQ(valueOf(context.getKey<cegui::DrawTextFormat>(title[L"TextAlign"])), 1u);
    EXPECT_EQ(valueOf(context.getKey<Ui::UiString>(title[L"Text"])), Ui::UiString::fromStringId(10047));

    const ScriptRef reading = element(layout, L"Value");
    const auto text = context.getKey<Ui::UiString>(reading[L"Text"]);
    // The fallback of -1 differs from both branches of the condition. The 0 expected below
    // therefore shows that Else was chosen while OverRange is unset.
    const auto level = context.getKey<double>(reading[L"ReadingLevel"], -1.0);
    const auto levelColors = context.makeArrayKey<DWORD>(reading[L"LevelColors"]);
    const auto fit = context.getKey<Ui::UiString>(reading[L"Fit"]);
    EXPECT_EQ(valueOf(fit), Ui::UiString(L"-888.8"));
    EXPECT_EQ(valueOf(level), 0.0);
    const auto colors = context.getArray(levelColors);
    // The list mixes plain numbers and an object: 255 is 0xFF, green 160 gives 0x00A000, and
    // 16711680 is 0xFF0000. Red sits in the lowest byte.
    EXPECT_EQ(std::vector<DWORD>(colors.begin(), colors.end()), (std::vector<DWORD>{0xFF, 0x00A000, 0xFF0000}));

    const ScriptRef bars = element(layout, L"Bars");
    // An empty list in the script is a valid array of size 0, not an error.
    EXPECT_EQ(context.getArray(context.makeArrayKey<DWORD>(bars[L"LevelColors"])).size(), 0);
    const auto barValue = context.getKey<double>(bars[L"Value"]);
    EXPECT_EQ(valueOf(context.getKey<double>(bars[L"ScaleMax"])), 100.0);

    const ScriptRef frame = element(layout, L"Frame");
    const auto frameVisible = context.getKey<bool>(frame[L"IsVisible"], true);
    EXPECT_EQ(valueOf(context.getKey<double>(frame[L"Thickness"], 1.0)), 2.0);
    // Hide has not been set yet and the negation gives true; setting Hide to true below must turn
    // it around.
    EXPECT_TRUE(valueOf(frameVisible));

    // Each element subscribes one callback to its properties.
    std::map<std::string, int> repaints;
    // Holds the handles for the rest of the test, since a destroyed handle ends its subscription.
    // The vector may move them as it grows, and moving keeps the subscription.
    std::vector<Ui::ScriptContextOnChangedConnection> connections;
    connections.push_back(context.connect(fore, [&] { ++repaints["view"]; }));
    connections.push_back(context.connect(text, [&] { ++repaints["reading"]; }));
    // Must come before the next handle is pushed, while back() is still the reading's. Text, level
    // and level colours then share one callback.
    context.addListener(connections.back(), level);
    context.connectArray<DWORD>(connections.back(), levelColors);
    connections.push_back(context.connect(barValue, [&] { ++repaints["bars"]; }));
    connections.push_back(context.connect(frameVisible, [&] { ++repaints["frame"]; }));

    // One screen message: its parameters under one freeze.
    {
        ScriptContext::FreezeGuard guard(context);
        context.setProperty(L"ReadingText", Ui::UiString(L"12.5"));
        // No key was made for the reading's Units in this test, so this change has nobody to call.
        context.setProperty(L"ReadingUnits", Ui::UiString(L"mW"));
        // The level's condition follows this property and changes from 0 to 1.
        context.setProperty(L"OverRange", true);
        context.setProperty(L"BarValue", 12.5);
        context.setProperty(L"Hide", true);
    }
    EXPECT_EQ(valueOf(text), Ui::UiString(L"12.5"));
    EXPECT_EQ(valueOf(level), 1.0);
    EXPECT_EQ(valueOf(barValue), 12.5);
    EXPECT_FALSE(valueOf(frameVisible));
    // The reading hears of its level at once, from inside the level's recomputation, and then of
    // its text in the message's own pass: a subscriber pending in the outer pass that was already
    // called from a nested one is called again.
    EXPECT_EQ(repaints, (std::map<std::string, int>{{"reading", 2}, {"bars", 1}, {"frame", 1}}));

    // The colour scheme replaces a start-up resource and reaches the view.
    context.applyResourceSet(document[L"Resources"][L"Sets"][L"ColorScheme 1"]);
    EXPECT_EQ(valueOf(fore), 0xFFFFFFu);
    EXPECT_EQ(repaints["view"], 1);
    // The level colours kept their own resource.
    EXPECT_EQ(context.getArray(levelColors)[2], 0xFF0000u);
}

TEST_F(ScriptDocumentTest, KeysAndMenusRunTheirCommands) {
    const ScriptRef view = document[L"Views"][L"TestScreen"];
    std::map<std::wstring, ScriptCommand> keys;
    view[L"Keys"].requireElements([&](const ScriptRef& entry) {
        // Stores a copy of the command, which can then be run through the map without going back
        // to the document.
        keys[entry[L"Key"].asString()] = valueOf(context.getKey<ScriptCommand>(entry[L"Command"]));
    });
    keys.at(L"Enter").run();
    // Builds the key by hand to read what the command wrote: the script name Mode is stored as
    // $Mode.
    EXPECT_EQ(valueOf(ScriptContextPropertyKey<double>{L"$Mode", &context.properties()}), 2.0);

    // The menu panel is a template that is an array: the soft-key bar bound to a screen's list.
    std::vector<std::wstring> panelPaths;
    view[L"MenuPanelLayout"].requireElements([&](const ScriptRef& entry) { panelPaths.push_back(entry.path()); });
    EXPECT_EQ(panelPaths, std::vector<std::wstring>{L":Views:TestScreen:MenuPanelLayout:'Template{SoftKeys}[0]"});
    // The key is made before the screen has supplied its list; the binding picks the list up when
    // SoftKeys is set below.
    const auto softKeys = context.makeArrayKey<ScriptCommand>(element(view[L"MenuPanelLayout"], L"Bar")[L"Commands"]);
    context.setProperty(L"SoftKeys", boost::container::vector<ScriptCommand>{
                                         ScriptCommand(std::wstring(L"Zero"), true, [&] { services.setView(L"Zero"); })});
    const auto bar = context.getArray(softKeys);
    // Ends the test on a mismatch, so the first element is not read from an empty list.
    ASSERT_EQ(bar.size(), 1);
    EXPECT_TRUE(bar[0].flag());
    bar[0].run();

    const ScriptRef popup = document[L"OverlayViews"][L"Popup"];
    // An empty array counts as present, so the call returns true, yet the callback must not run.
    EXPECT_TRUE(popup[L"MenuPanelLayout"].getElements([](const ScriptRef&) { ADD_FAILURE(); }));
    const ScriptRef menu = element(popup[L"Layout"], L"Menu");
    // The list holds two objects and a nested array. The nested array becomes a single row, which
    // is why three rows are expected and not four.
    const auto commands = context.makeArrayKey<ScriptCommand>(menu[L"Commands"]);
    const auto selected = context.getKey<double>(menu[L"SelectedIndex"]);
    int menuRepaints = 0;
    // One callback serves both the command list and the selected index, so a change to either
    // repaints the menu.
    const auto connection = context.connectArray<ScriptCommand>([&] { ++menuRepaints; }, commands, selected);

    const auto rows = context.getArray(commands);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows[0].isSubMenu());
    EXPECT_TRUE(rows[1].isSubMenu());
    // The row made from the nested array has no caption of its own, just an empty plain string.
    EXPECT_EQ(boost::get<std::wstring>(rows[2].caption()), L"");
    for (const ScriptCommand& row : rows) {
        row.run();
    }
    // The recorder was not cleared after the soft key ran, so its call comes first. The nested row
    // accounts for the last two calls.
    EXPECT_EQ(services.calls(), (std::vector<std::string>{"setView Zero", "popOverlayView", "pushOverlayView Popup 0",
                                                           "popOverlayViewSet", "requestScreen MainMenu"}));

    // The menu writes its selection back to the screen's property.
    context.setValue(selected, 2.0);
    EXPECT_EQ(valueOf(ScriptContextPropertyKey<double>{L"$PopupIndex", &context.properties()}), 2.0);
    // The selection is the sole change after the menu subscribed; running the rows touched the
    // services and no watched property.
    EXPECT_EQ(menuRepaints, 1);
}

TEST_F(ScriptDocumentTest, ANewScreenStartsFromAnEmptyPropertySet) {
    const ScriptRef view = document[L"Views"][L"TestScreen"];
    // Looks up a name that the document doesn't have. The key still gets a property holding the
    // given default, under the first anonymous name.
    const auto frame = context.getKey<bool>(view[L"Layout"][L"Absent"], true);
    EXPECT_EQ(frame.name, L"#1");
    context.setProperty(L"Hide", true);
    context.reset();
    // The document outlives the reset, so the same element can be read again; its key has to be
    // fetched anew because the old properties are gone.
    const auto again = context.getKey<bool>(element(view[L"Layout"], L"Frame")[L"IsVisible"], true);
    // Anonymous numbering has started over, so the name used before the reset is handed out again,
    // now for a different element.
    EXPECT_EQ(again.name, L"#1");
    EXPECT_TRUE(valueOf(again));  // "$Hide" was dropped with the old screen
    EXPECT_EQ(valueOf(context.getKey<DWORD>(view[L"ForeColor"])), 0u);  // resources stay
}

}  // namespace
