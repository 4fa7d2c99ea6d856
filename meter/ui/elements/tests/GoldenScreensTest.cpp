// One whole screen per family of elements, with fixed property values, compared with its golden
// picture (VELTRIX_UPDATE_GOLDEN=1 draws them anew; look at every picture you change).
#include <gtest/gtest.h>

#include <filesystem>

#include <boost/format.hpp>

#include "meter/core/CTimeStamp.h"
#include "meter/core/PowerStatus.h"
#include "meter/ui/Keys.h"
#include "meter/ui/ScriptCommand.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/elements/tests/ElementFixture.h"
#include "testsupport/GoldenScreen.h"

namespace {

using elementtest::ElementFixture;
using elementtest::pump;

// The folder is fixed when the test is compiled, and the name is given without its extension.
std::filesystem::path golden(const char* name) {
    return std::filesystem::path(VELTRIX_ELEMENT_GOLDEN_DIR) / (std::string(name) + ".png");
}

// An entry's place: left, top, right and bottom edges from the screen's corner.
std::string at(int left, int top, int right, int bottom) {
    // Takes all four edges as screen coordinates, but the document counts right and bottom margins
    // inwards from the far edges of the 320 x 240 screen. An edge at 155 on the right becomes a
    // margin of 165, and one at 320 becomes 0.
    return (boost::format(
                R"("Left": {"At": "Left", "Margin": %d}, "Top": {"At": "Top", "Margin": %d},
                             "Right": {"At": "Right", "Margin": %d}, "Bottom": {"At": "Bottom", "Margin": %d})") %
            left % top % (320 - right) % (240 - bottom))
        .str();
}

// This and the next constant are bare members with no comma at either end, so whoever joins them
// into an entry supplies the commas.
const char* const levelColours =
    R"("LevelColors": [{"R": 0, "G": 140, "B": 0}, {"R": 200, "G": 0, "B": 0}])";
const char* const blue = R"("ForeColor": {"R": 0, "G": 0, "B": 160})";

class GoldenScreens : public ElementFixture {
protected:
    // Sets a value and its time under one FreezeGuard, so that the two make one sample. It does
    // not pump, so the caller has to do so before looking at the screen.
    void reading(const wchar_t* value, const wchar_t* time, double v, double seconds) {
        Ui::ScriptContext::FreezeGuard freeze(m_context);
        m_context.setProperty(value, v);
        // Multiplies before the cast to keep fractions of a second: 1.5 becomes 1500000, where
        // casting first would make it 1000000.
        m_context.setProperty(time, CTimeStamp(static_cast<std::int64_t>(seconds * 1000000)));
    }
};

TEST_F(GoldenScreens, Texts) {
    // Set before show(), so the binding already has its value when the layout is built. The type
    // of the property follows the argument, so 2 in place of 2.0 would store an int.
    m_context.setProperty(L"Level", 2.0);
    // The chain starts with a std::string because two string literals cannot be added with +. Each
    // at() call supplies the last members of an entry, and the literal after it closes the brace.
    show(
        std::string("[") +
        R"({"Name": "Wrapped", "Type": "Text", "Text": "A text wrapped at word boundaries within its rectangle, left aligned", )" +
        at(5, 5, 155, 70) + R"(},
            {"Name": "Shrunk", "Type": "Text", "Text": "Shrunk to fit and centred", "ShrinkToFit": true,
             "TextAlign": "Center", "Font": {"Height": -20}, )" +
        at(165, 5, 315, 40) + R"(},
            {"Name": "Reading", "Type": "Reading", "Text": "-12.34", "Units": "mW", "UnitsFontProportion": 0.5,
             "ReadingLevel": {"'Bind": "Level"}, )" +
        levelColours + ", " + blue + ", " + at(5, 75, 315, 150) + R"(},
            {"Name": "Plain", "Type": "Reading", "Text": "0.9876", "Fit": "-0.0000", )" +
        levelColours + ", " + blue + ", " + at(60, 155, 260, 200) + R"(},
            {"Name": "Special", "Type": "SpecialText", "Text": "OVER RANGE", "Flash": true,
             "ForeColor": {"R": 255, "G": 255, "B": 255}, "BackColor": {"R": 200, "G": 0, "B": 0}, )" +
        at(110, 210, 320, 240) + "}]");
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("texts")));
}

TEST_F(GoldenScreens, SoftKeysAndMenus) {
    // Seven commands do not fit on four soft keys. The first page holds Zero, Range and Units
    // beside the key for the next page, the second holds Log and Hold between the two paging keys,
    // and Scale and Setup are left for the third.
    boost::container::vector<Ui::ScriptCommand> keys;
    for (const wchar_t* caption :
         {L"Zero", L"Range", L"Units", L"Log", L"Hold", L"Scale", L"Setup"}) {
        // The caption is made a std::wstring for the comparison, since == on two pointers would
        // compare addresses and not text.
        keys.push_back(Ui::ScriptCommand(std::wstring(caption), std::wstring(caption) == L"Hold",
                                         Ui::DoNothing()));
    }
    m_context.setProperty(L"Keys", keys);
    // Makes 25 rows, "Item 00" to "Item 24". The list is 180 pixels high with rows of 18, room for
    // ten, so the selected row 21 can be seen only if the list has scrolled.
    std::string items = "[";
    for (int i = 0; i < 25; ++i)
        items += (i ? ", " : "") + (boost::format(R"("Item %02d")") % i).str();
    items += "]";
    // The menu's bottom edge is measured from the top of the screen. Margins of a bottom edge
    // count upwards, so -130 puts it at 130 and leaves the menu 110 pixels for its ten commands.
    show(std::string("[") +
         R"({"Name": "Bar", "Type": "Menubar", "Commands": {"'Bind": "Keys"}, )" + blue +
         R"(, "Bottom": {"At": "Bottom"}},
            {"Name": "List", "Type": "List", "Items": )" +
         items + R"(, "SelectedIndex": 21, "RowHeight": 18, )" + blue + ", " +
         at(150, 10, 315, 190) + R"(},
            {"Name": "Menu", "Type": "Menu", "SelectedIndex": 5, )" +
         blue + R"(, "Commands": [
              {"Caption": "Wavelength", "IsSubMenu": true, "Function": "SetView", "ViewName": "Wavelength"}, {"Caption": "Range", "IsSubMenu": true, "Function": "SetView", "ViewName": "Range"},
              {"Caption": "Averaging", "Function": "SetView", "ViewName": "Averaging"}, {"Caption": "Zero offset", "Function": "SetView", "ViewName": "Zero offset"}, {"Caption": "Trigger level", "IsSubMenu": true, "Function": "SetView", "ViewName": "Trigger level"},
              {"Caption": "Backlight", "Function": "SetView", "ViewName": "Backlight"}, {"Caption": "Language", "IsSubMenu": true, "Function": "SetView", "ViewName": "Language"}, {"Caption": "Date and time", "Function": "SetView", "ViewName": "Date and time"},
              {"Caption": "Statistics", "Function": "SetView", "ViewName": "Statistics"}, {"Caption": "About", "Function": "SetView", "ViewName": "About"}],
             "Left": {"At": "Left", "Margin": 10}, "Top": {"At": "Top", "Margin": 20},
             "Bottom": {"At": "Top", "Margin": -130}}])");
    press(Ui::softKey4);  // the next page: previous page, Log, Hold (flagged), next page
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("menus")));
}

TEST_F(GoldenScreens, EditingAndTables) {
    // The day, month and year split into digits as in the field tests: 2000 to 2099 keeps a fixed
    // 20 and lets two digits change, while Mode picks its second option, "Energy". The table uses
    // each way of nesting settings: in the columns of a page, in a page directly and in a pane
    // directly. Keep one of each when changing the entries, or that form drops out of the picture.
    show(
        std::string("[") +
        R"({"Name": "Edit", "Type": "Edit", "Format": "Date {D}.{M}.{Y}  Mode {Mode}", )" + blue +
        R"(, "Elements": {"D": {"Min": 1, "Max": 31, "Current": 14}, "M": {"Min": 1, "Max": 12, "Current": 12},
                           "Y": {"Min": 2000, "Max": 2099, "Current": 2026},
                           "Mode": {"Options": ["Power", "Energy"], "Current": 1}},
             "Left": {"At": "Left", "Margin": 10}, "Top": {"At": "Top", "Margin": 10}},
            {"Name": "Table", "Type": "Settings", "RowHeight": 18, "SelectedIndex": 1, )" +
        blue + R"(, "DisabledColor": {"R": 160, "G": 160, "B": 160}, "Panes": [
              {"Pages": [
                {"Columns": [{"Settings": [{"Name": "Wavelength", "Value": "1064 nm"},
                                           {"Name": "Range", "Value": "Auto"},
                                           {"Name": "Offset", "Value": "Off", "IsEnabled": false}]},
                             {"Settings": [{"Name": "Averaging", "Value": "3 s"},
                                           {"Name": "Trigger", "Value": "5 %", "Indent": 1}]}]},
                {"Settings": [{"Name": "Backlight", "Value": "On"}]}]},
              {"LeftMargin": 20, "RightMargin": 20,
               "Settings": [{"Value": "Reset all settings"}, {"Name": "Language", "Value": "English"}]}],
             "Left": {"At": "Left"}, "Top": {"At": "Top", "Margin": 50}, "VAlign": "Top"}])");
    press(Ui::keyRight);  // the edit takes Right: the cursor to the month's tens
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("tables")));
}

TEST_F(GoldenScreens, Scales) {
    // The type is named because it would otherwise be deduced as the lambda's own type and not as
    // NumberFormatter. %g drops trailing zeros, so 100.0 is labelled "100".
    m_context.setProperty<Ui::NumberFormatter>(
        L"Labels", [](double v) { return (boost::wformat(L"%g") % v).str(); });
    m_context.setProperty(L"Max", 100.0);
    show(std::string("[") +
         R"({"Name": "Bar", "Type": "Barchart", "ScaleMax": {"'Bind": "Max"}, "ScaleMinText": "0",
             "ScaleMaxText": "100 mW", "Value": 63.5, "ReadingLevel": 1, )" +
         levelColours + ", " + blue + ", " + at(10, 10, 310, 60) + R"(, "VAlign": "Top"},
            {"Name": "Needle", "Type": "Needle", "ScaleMax": {"'Bind": "Max"}, "NeedleFormatter": {"'Bind": "Labels"},
             "Value": {"'Bind": "Value"}, "ShowPersistence": {"'Bind": "Persist"}, "NeedleColor": {"R": 200, "G": 0, "B": 0},
             "PersistColor": {"R": 160, "G": 160, "B": 255}, )" +
         blue + R"(, "Top": {"At": "Top", "Margin": 80}, "VAlign": "Top"}])");
    set(L"Persist", true);
    // Each set() pumps, so the needle is painted at 20, 35, 50 and 65 in turn, with persistence
    // already switched on. Setting only the last value would not take the needle through the
    // earlier positions.
    for (double v : {20.0, 35.0, 50.0, 65.0})
        set(L"Value", v);
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("scales")));
}

TEST_F(GoldenScreens, Graphs) {
    // One maximum serves both charts, and the samples stay below it: the wave runs between 10 and
    // 90, and the pulses, 10 plus a remainder of 90, between 10 and 99. The wave's samples are
    // half a second apart, from 1 to 30.5 seconds; the pulses come one a second, and the last 7 of
    // the 27 go beyond the 20 bins.
    m_context.setProperty(L"Max", 100.0);
    m_context.setProperty(L"Bins", 20.0);
    show(std::string("[") + R"({"Name": "Line", "Type": "LineGraph", "ScaleMax": {"'Bind": "Max"},
             "Value": {"'Bind": "V"}, "TimeStamp": {"'Bind": "T"}, "HGridLines": [25, 50, 75],
             "BackColor": {"R": 255, "G": 255, "B": 230}, )" +
         blue + ", " + at(10, 5, 311, 116) + R"(},
            {"Name": "Pulses", "Type": "PulseChart", "ScaleMax": {"'Bind": "Max"}, "BinCount": {"'Bind": "Bins"},
             "Value": {"'Bind": "P"}, "TimeStamp": {"'Bind": "PT"}, "BackColor": {"R": 230, "G": 255, "B": 255}, )" +
         blue + ", " + at(10, 124, 311, 235) + "}]");
    // Two sweeps of a wave: the second has passed its middle.
    for (int i = 0; i < 60; ++i)
        reading(L"V", L"T", 50 + 40 * std::sin(i * 0.35), 1 + i * 0.5);
    // 27 pulses in 20 bins: the chart has wrapped.
    for (int i = 0; i < 27; ++i)
        reading(L"P", L"PT", 10 + (i * 37) % 90, 1 + i);
    // Nothing has been painted since show(), because reading() leaves the messages waiting.
    // Without this the screen would still show the empty charts.
    pump();
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("graphs")));
}

TEST_F(GoldenScreens, Plots) {
    // Both plots share these members, so a change of scale or colour here alters both halves of
    // the picture. The text has no comma at either end.
    const std::string scales = R"("ScaleXMin": -2, "ScaleXMax": 2, "ScaleYMin": -2, "ScaleYMax": 2,
        "ScaleXMinLabel": "-2", "ScaleXMaxLabel": "2 mm", "ScaleYMinLabel": "-2", "ScaleYMaxLabel": "2",
        "EllipseColor": {"R": 255, "G": 250, "B": 200}, "CrosshairColor": {"R": 0, "G": 0, "B": 160},
        "XSpotColor": {"R": 200, "G": 0, "B": 0})";
    show(std::string("[") + R"({"Name": "Position", "Type": "Position", )" + scales +
         R"(, "ReadingX": {"'Bind": "X"}, "ReadingY": {"'Bind": "Y"}, "ReadingSize": 0.8,
             "ShowCenter": {"'Bind": "Centred"}, "CenterX": {"'Bind": "CX"}, "CenterY": {"'Bind": "CY"}, )" +
         at(0, 10, 160, 200) + R"(},
            {"Name": "Stability", "Type": "Stability", )" +
         scales + R"(, "ReadingX": {"'Bind": "SX"}, "ReadingY": {"'Bind": "SY"}, )" +
         at(160, 10, 320, 200) + "}]");
    {
        // The braces end this guard before the loop below starts, so the centre, its flag and the
        // first reading go in as one change, apart from the points that follow.
        Ui::ScriptContext::FreezeGuard freeze(m_context);
        m_context.setProperty(L"CX", 0.6);
        m_context.setProperty(L"CY", -0.4);
        m_context.setProperty(L"Centred", true);
        m_context.setProperty(L"X", 0.3);
        m_context.setProperty(L"Y", 0.5);
    }
    // A guard for each pass makes every SX and SY pair a change of its own, giving twelve points.
    // One guard around the whole loop would merge them. The term 0.02 * i moves the points slowly
    // to the right, by 0.22 at the last one, and they stay well inside the scale of -2 to 2.
    for (int i = 0; i < 12; ++i) {
        Ui::ScriptContext::FreezeGuard freeze(m_context);
        m_context.setProperty(L"SX", 0.5 * std::cos(i * 0.5) + 0.02 * i);
        m_context.setProperty(L"SY", 0.4 * std::sin(i * 0.7));
    }
    pump();
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("plots")));
}

TEST_F(GoldenScreens, Periphery) {
    // The enumerator is passed as it is, so the property takes its type from it.
    m_context.setProperty(L"Power", batteryLevel4);
    // The battery's left edge is measured from the right side of the screen, where -14 puts it at
    // 306. The picture entry has only a name and a type, so renaming it is not a neutral change.
    show(std::string("[") + R"({"Name": "A picture", "Type": "Image"},
            {"Name": "Battery", "Type": "PowerStatus", "Status": {"'Bind": "Power"}, )" +
         blue + R"(, "Left": {"At": "Right", "Margin": -14}, "Top": {"At": "Top"}},
            {"Name": "Frame", "Type": "Border", "Thickness": 3, )" +
         blue + ", " + at(20, 30, 140, 110) + R"(},
            {"Name": "Filled", "Type": "Border", "Filled": true, "BackColor": {"R": 255, "G": 255, "B": 0}, )" +
         at(40, 130, 120, 200) + "}]");
    // The display test in a window of its own over the lower right corner, on its fourth pattern.
    const scripttest::TestDocument other(
        R"({"Views": {"T": {"Layout": [{"Name": "Test", "Type": "LCD"}]}}})");
    // Must match the window made below: 310 - 170 is 140 and 230 - 130 is 100.
    SIZE area{140, 100};
    Ui::ScriptLayout test(other[L"Views"][L"T"], other[L"Views"][L"T"][L"Layout"], &m_context,
                          area);
    // The keys go straight to this layout, since press() would send them to the fixture's own. No
    // window shows it yet, so the patterns passed on the way are never painted.
    for (int i = 0; i < 7; ++i)
        test.handleKey(Ui::keyUp);
    Ui::Window window(170, 130, 310, 230);
    window.setLayout(&test);
    // Paints the second window over the first, which show() has already painted.
    pump();
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("periphery")));
    // Parts the two while both still exist. At the end of the scope the window is destroyed first,
    // being declared last, and the layout outlives it for a moment.
    window.setLayout(nullptr);
}

}  // namespace
