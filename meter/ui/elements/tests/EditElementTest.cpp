// The edit element: fields from its template, the cursor and steps of the arrow keys, the values
// written back, the range errors and the drawing of the fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>

#include "meter/ui/Keys.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ScriptEditElement.h"
#include "meter/ui/elements/tests/ElementFixture.h"

namespace {

using elementtest::countPixels;
using elementtest::ElementFixture;

// Shows an edit element from a template and its entries, presses keys or writes properties from
// outside, and compares three things: the fields as text, the values written back to the context,
// and the pixels drawn. The path under test is a circle: a property gives the fields their
// choices, a key changes the field under the cursor, and the result goes back into the same
// property. Tests therefore set their properties before showing the element, and the table-driven
// ones set them again for each case, since the previous case has overwritten them.
constexpr COLORREF ink = RGB(0, 0, 200);
constexpr COLORREF paper = RGB(255, 255, 224);

class EditTest : public ElementFixture {
protected:
    // An edit element with the given template and entries (JSON object members).
    void showEdit(const std::string& format, const std::string& entries,
                  const std::string& members = "") {
        // `format` is pasted as a JSON value, so it brings its own quotes or is a binding object.
        // `entries` are bare members of "Elements", and `members` must begin with a comma. Enter
        // can be observed through OnOk, which records "setView Done" in the services' calls.
        show(R"([{"Name": "E", "Type": "Edit", "ForeColor": {"R": 0, "G": 0, "B": 200},
                  "BackColor": {"R": 255, "G": 255, "B": 224}, "Format": )" +
             format + R"(, "Elements": {)" + entries +
             R"(}, "OnOk": {"Function": "SetView", "ViewName": "Done"},
                  "Left": {"At": "Left", "Margin": 10}, "Top": {"At": "Top", "Margin": 10})" +
             members + "}]");
    }
    Ui::ScriptEditElement& edit() { return element<Ui::ScriptEditElement>(L"E"); }
    // The fields as shown, the one under the cursor in brackets.
    std::wstring shown() {
        std::wstring text;
        const auto& fields = edit().fields();
        for (std::size_t k = 0; k < fields.size(); ++k) {
            // A field without choices has no valid index and shows as nothing. Fixed text is a
            // field as well, so it appears here but never in brackets.
            const std::wstring choice =
                fields[k].choices.empty() ? L"" : fields[k].choices[fields[k].index];
            // Without an editable field current() is -1. The cast keeps the comparison signed, so
            // that no field matches it.
            text += static_cast<int>(k) == edit().current() ? L"[" + choice + L"]" : choice;
        }
        return text;
    }
    // Reads the bound value from the context, not from the fields, and so proves that a step was
    // written back.
    double property(const wchar_t* name) {
        return Ui::currentValue(Ui::ScriptContextPropertyKey<double>{std::wstring(L"$") + name,
                                                                     &m_context.properties()});
    }

    const std::string clock = R"("H": {"Min": 0, "Max": 23, "Current": {"'Bind": "H"}},
                                 "M": {"Min": 0, "Max": 59, "Current": {"'Bind": "M"}})";
};

TEST_F(EditTest, FieldsOfATemplate) {
    m_context.setProperty(L"H", 9.0);
    m_context.setProperty(L"M", 5.0);
    showEdit(R"("Time {H}:{M}")", clock);
    EXPECT_EQ(shown(), L"Time [0]9:05");
    const auto& fields = edit().fields();
    // "Time ", two digits of the hour, ":", and two digits of the minute make six fields, which
    // puts the tens of hours at index 1 and the tens of minutes at index 4.
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[1].choices.size(), 3u) << "tens of hours 0 to 2";
    EXPECT_EQ(fields[4].choices.size(), 6u) << "tens of minutes 0 to 5";
    EXPECT_EQ(fields[5].choices.size(), 10u);
}

// The keys are pressed from 09:05 with the cursor on the first digit; `h` and `m` are the values
// the properties must hold afterwards.
struct KeyCase {
    const char* name;
    std::vector<int> keys;
    const wchar_t* shown;
    double h, m;
};

TEST_F(EditTest, KeysMoveTheCursorAndStepDigitsWithoutCarry) {
    // Four digits can take the cursor, so four times left returns to the start. Two steps up on
    // the tens of hours go from 09 to 19 and, as 29 is beyond 23, on to 09 again. Up on the units
    // of 09 gives 00 and not 10, because a digit changes nothing but itself.
    const KeyCase cases[] = {
        {"right skips the fixed text", {Ui::keyRight, Ui::keyRight}, L"09:[0]5", 9, 5},
        {"right from the last wraps", {Ui::keyLeft}, L"09:0[5]", 9, 5},
        {"left wraps the other way",
         {Ui::keyLeft, Ui::keyLeft, Ui::keyLeft, Ui::keyLeft},
         L"[0]9:05",
         9,
         5},
        {"up steps a digit and writes the value", {Ui::keyUp}, L"[1]9:05", 19, 5},
        {"up from 9 wraps without carry", {Ui::keyRight, Ui::keyUp}, L"0[0]:05", 0, 5},
        {"down from 0 wraps",
         {Ui::keyLeft, Ui::keyDown, Ui::keyDown, Ui::keyDown, Ui::keyDown, Ui::keyDown,
          Ui::keyDown},
         L"09:0[9]",
         9,
         9},
        {"tens of minutes offer 0 to 5",
         {Ui::keyRight, Ui::keyRight, Ui::keyDown},
         L"09:[5]5",
         9,
         55},
        {"a digit passes over what leaves the range", {Ui::keyUp, Ui::keyUp}, L"[0]9:05", 9, 5},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are set anew for each case, since the keys of the case before have changed
        // them.
        m_context.setProperty(L"H", 9.0);
        m_context.setProperty(L"M", 5.0);
        showEdit(R"("{H}:{M}")", clock);
        for (int key : c.keys)
            press(key);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(property(L"H"), c.h);
        EXPECT_EQ(property(L"M"), c.m);
    }
}

// `year` is the value before the keys and `written` the one after them; they are equal where a
// step must have no effect.
struct RangeEndCase {
    double year;
    std::vector<int> keys;
    const wchar_t* shown;
    double written;
};

// Runs tables of single-digit steps on one entry named "Y". The three tests differ only in the
// entry's limits, so a rule for stepping shows as a difference between their tables.
class DigitStepTest : public EditTest {
protected:
    // The keys the cases press, by short names.
    static constexpr int left = Ui::keyLeft;
    static constexpr int right = Ui::keyRight;
    static constexpr int up = Ui::keyUp;
    static constexpr int down = Ui::keyDown;

    // Each case: the entry "Y" shown on its value, the keys pressed, then what the fields show and
    // what was written.
    template <std::size_t N>
    void expectSteps(const std::string& entry, const RangeEndCase (&cases)[N]) {
        // The array is taken by reference, which lets the compiler find its length. Every case
        // builds a new element, so the cursor starts on the first digit that can change.
        for (const RangeEndCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.year << " after " << c.keys.size() << " keys");
            m_context.setProperty(L"Y", c.year);
            showEdit(R"("{Y}")", entry);
            for (int key : c.keys)
                press(key);
            EXPECT_EQ(shown(), c.shown);
            EXPECT_EQ(property(L"Y"), c.written);
        }
    }
};

// A year from 2000 to 2070, digit by digit: "20" is fixed, the tens offer 0 to 7, the units 0 to
// 9, and a step never shows a year beyond the limits: it passes over the digits that would.
TEST_F(DigitStepTest, ADigitGroupNeverShowsAValueBeyondItsLimits) {
    // Up on the tens of 2069 would give 2079, so the 7 is passed over and 0 follows: 2009. Down on
    // the tens of 2009 passes over 2079 likewise and gives 2069. At 2070 each other unit is beyond
    // the limit, so the units stay 0. Eight steps down run through all eight tens and end where
    // they began.
    const RangeEndCase cases[] = {
        {2070, {up}, L"20[0]0", 2000},
        {2070, {down}, L"20[6]0", 2060},
        {2070, {right, up}, L"207[0]", 2070},
        {2070, {right, down}, L"207[0]", 2070},
        {2069, {up}, L"20[0]9", 2009},
        {2069, {down}, L"20[5]9", 2059},
        {2065, {up}, L"20[0]5", 2005},
        {2060, {up}, L"20[7]0", 2070},
        {2000, {up}, L"20[1]0", 2010},
        {2000, {down}, L"20[7]0", 2070},
        {2000, {right, up}, L"200[1]", 2001},
        {2000, {right, down}, L"200[9]", 2009},
        {2009, {down}, L"20[6]9", 2069},
        {2070, {down, down, down, down, down, down, down, down}, L"20[7]0", 2070},
    };
    expectSteps(R"("Y": {"Min": 2000, "Max": 2070, "Current": {"'Bind": "Y"}})", cases);
}

// Where no other digit keeps the number within its limits, a step toward a limit stops there
// rather than doing nothing.
TEST_F(DigitStepTest, AStepThatOnlyPassesALimitStopsAtIt) {
    // The thousands offer only 0 and 1. Up from 0633 would give 1633, no other digit fits, and so
    // the value becomes the limit, 1100. Down from 0633 finds no thousand to take away and changes
    // nothing. Up from 1100 still goes round, because 0100 lies within the limits.
    const RangeEndCase cases[] = {
        {633, {up}, L"[1]100", 1100},
        {633, {down}, L"[0]633", 633},
        {1050, {right, up}, L"1[1]00", 1100},
        {1100, {up}, L"[0]100", 100},
        {633, {up, down}, L"[0]100", 100},
    };
    expectSteps(R"("Y": {"Min": 0, "Max": 1100, "Current": {"'Bind": "Y"}})", cases);
}

// An entry with a "RangeMin" (a wavelength: 0 erases it, or it lies in the head's spectral range)
// never goes round: a step that would pass "Max" stops there, one that would fall short of
// "RangeMin" stops there, and only Down from "RangeMin" (or from below it) gives "Min".
TEST_F(DigitStepTest, AnEntryWithARangeStopsAtItsEnds) {
    // Digits do not go round here: a 9 stays on Up (0933) and a 0 on Down, so Down on the units of
    // 0400 keeps 400. A digit that can move but would land in the gap stops at 400: the hundreds
    // of 0401 would give 301. Only from 400 itself, or from below, does such a step give 0. Upward
    // out of the gap the first stop is 400, so 0 with the hundreds raised gives 400 and not 100.
    const RangeEndCase cases[] = {
        {633, {up}, L"[1]100", 1100},
        {633, {down}, L"[0]633", 633},
        {633, {right, down, down}, L"0[4]33", 433},
        {633, {right, down, down, down}, L"0[4]00", 400},
        {633, {right, down, down, down, down}, L"0[0]00", 0},
        {401, {right, down}, L"0[4]00", 400},
        {400, {left, down}, L"040[0]", 400},
        {933, {right, up}, L"0[9]33", 933},
        {1100, {up}, L"[1]100", 1100},
        {1100, {right, up}, L"1[1]00", 1100},
        {1100, {right, down}, L"1[0]00", 1000},
        {1100, {right, right, down}, L"11[0]0", 1100},
        {1100, {down}, L"[0]400", 400},
        {1050, {right, up}, L"1[1]00", 1100},
        {0, {right, up}, L"0[4]00", 400},
        {0, {left, up}, L"040[0]", 400},
        {0, {up}, L"[1]000", 1000},
        {0, {right, down}, L"0[0]00", 0},
        {250, {right, up}, L"0[4]00", 400},
        {250, {right, down}, L"0[0]00", 0},
    };
    // "Min" and "RangeMin" leave the gap 1 to 399. A starting value inside it, such as 250, leaves
    // it in the direction of the key: 400 on Up, 0 on Down.
    expectSteps(R"("Y": {"Min": 0, "RangeMin": 400, "Max": 1100, "Current": {"'Bind": "Y"}})", cases);
}

TEST_F(EditTest, NumberEntries) {
    // Digits shared by both limits are fixed text: 1200 to 1299 leaves "12" without the cursor.
    // Equal limits leave nothing to edit, and 0 to 0 shows nothing at all. A "Format" turns the
    // whole number into one field; only its first %d receives the number. An option index outside
    // the list, 5 or -1, falls back to the first option.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {R"("A": {"Min": 1, "Max": 9, "Current": 3})", L"[3]"},
        {R"("A": {"Min": 1200, "Max": 1299, "Current": 1234})", L"12[3]4"},
        {R"("A": {"Min": 7, "Max": 7, "Current": 7})", L"7"},
        {R"("A": {"Min": 0, "Max": 0})", L""},
        {R"("A": {"Min": 1, "Max": 3, "Format": "%d x", "Current": 2})", L"[2 x]"},
        {R"("A": {"Options": ["Off", "On"], "Current": 1})", L"[On]"},
        {R"("A": {"Options": ["Off", "On"], "Current": 5})", L"[Off]"},
        {R"("A": {"Options": ["Off", "On"], "Current": -1})", L"[Off]"},
        {R"("A": {"Options": []})", L""},
        {R"("A": {"Min": 1, "Max": 2, "Format": "%d of %d", "Current": 1})", L"[1 of ]"},
    };
    for (auto [entry, expected] : cases) {
        SCOPED_TRACE(entry);
        showEdit(R"("{A}")", entry);
        EXPECT_EQ(shown(), expected);
    }
}

// For options the property holds the index, so Up from "On" wraps to 0. For a formatted number it
// holds the number itself, so Down from 1 wraps to 3.
TEST_F(EditTest, ChoicesAndFormattedNumbersWrapAndWriteTheirValue) {
    m_context.setProperty(L"A", 1.0);
    m_context.setProperty(L"B", 1.0);
    showEdit(R"("{A} {B}")", R"("A": {"Options": ["Off", "On"], "Current": {"'Bind": "A"}},
                              "B": {"Min": 1, "Max": 3, "Format": "%d x", "Current": {"'Bind": "B"}})");
    press(Ui::keyUp);
    EXPECT_EQ(shown(), L"[Off] 1 x");
    EXPECT_EQ(property(L"A"), 0);
    press(Ui::keyRight);
    press(Ui::keyDown);
    EXPECT_EQ(shown(), L"Off [3 x]");
    EXPECT_EQ(property(L"B"), 3);
}

TEST_F(EditTest, RangeErrors) {
    struct Case {
        const char* entry;
        const char* error;
        const wchar_t* line;
    };
    // Contradictory limits are refused, and so is a negative "Min" for an entry shown digit by
    // digit, as its fields have no place for a sign. The first line reports current=0 because the
    // entry has no "Current".
    const Case cases[] = {
        {R"({"Min": 5, "Max": 2})", "Edit element values out of range",
         L"UiScript: Values out of range at ':Views:V:Layout[0]:Elements:A': min=5 max=2 "
         L"current=0\r\n"},
        {R"({"Min": -5, "Max": 9})", "Edit element value out of range",
         L"UiScript: Value out of range at ':Views:V:Layout[0]:Elements:A': min=-5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Opened before the element is shown, since the line is written while the layout is being
        // built, ahead of the exception.
        platform::kernel::DebugCapture debug;
        try {
            showEdit(R"("{A}")", std::string(R"("A": )") + c.entry);
            ADD_FAILURE() << "no error";
        } catch (const Ui::ScriptError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_TRUE(debug.contains(c.line)) << debug.text();
    }
    // The same limits pass with a "Format", where the sign is part of the one formatted text.
    // Without "Current" the value is 0.
    showEdit(R"("{A}")", R"("A": {"Min": -5, "Max": 9, "Format": "%d"})");
    EXPECT_EQ(shown(), L"[0]") << "formatted numbers may be negative";
}

// A value from outside that an entry does not offer is no script error: it shows as it is,
// marked, and Up or Down puts the nearest value the entry offers in its place.
TEST_F(EditTest, AValueBeyondTheLimitsShowsMarkedAndAStepBringsTheNearestLimit) {
    const std::string digits = R"("A": {"Min": 5, "Max": 100, "Current": {"'Bind": "A"}})";
    const std::string formatted =
        R"("A": {"Min": -15, "Max": 12, "Format": "E%d", "Current": {"'Bind": "A"}})";
    struct Case {
        const std::string* entry;
        double value;
        const wchar_t* shown;
        bool marked;
        int key;
        double written;
        const wchar_t* after;
    };
    // A value outside the limits is a single field, so 4 shows as "[4]" and not as padded digits.
    // The first step replaces it by the nearer limit whichever arrow is pressed: -3 becomes 5 even
    // on Down, and 1000000 becomes 100 even on Up. After that the ordinary digits return. On the
    // limits themselves nothing is marked, and the formatted entry wraps from -15 to 12.
    const Case cases[] = {
        {&digits, 5, L"[0]05", false, Ui::keyDown, 5, L"[0]05"},
        {&digits, 100, L"[1]00", false, Ui::keyUp, 100, L"[1]00"},
        {&digits, 4, L"[4]", true, Ui::keyUp, 5, L"[0]05"},
        {&digits, 101, L"[101]", true, Ui::keyDown, 100, L"[1]00"},
        {&digits, 1000000, L"[1000000]", true, Ui::keyUp, 100, L"[1]00"},
        {&digits, -3, L"[-3]", true, Ui::keyDown, 5, L"[0]05"},
        {&formatted, -15, L"[E-15]", false, Ui::keyDown, 12, L"[E12]"},
        {&formatted, 12, L"[E12]", false, Ui::keyUp, -15, L"[E-15]"},
        {&formatted, -16, L"[E-16]", true, Ui::keyDown, -15, L"[E-15]"},
        {&formatted, 13, L"[E13]", true, Ui::keyUp, 12, L"[E12]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.entry == &digits ? " in digits" : " formatted"));
        m_context.setProperty(L"A", c.value);
        // Unlike wrong limits, a wrong value must not end the display: it comes from the property,
        // not from the definition.
        EXPECT_NO_THROW(showEdit(R"("{A}")", *c.entry));
        EXPECT_EQ(shown(), c.shown);
        const auto& fields = edit().fields();
        EXPECT_EQ(std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.outOfRange; }),
                  c.marked);
        press(c.key);
        EXPECT_EQ(property(L"A"), c.written);
        EXPECT_EQ(shown(), c.after);
    }
}

// The mark is a line under the value, in the text's colour, with or without the cursor on it.
TEST_F(EditTest, AValueBeyondTheLimitsIsUnderlined) {
    m_context.setProperty(L"A", 3.0);
    m_context.setProperty(L"B", 250.0);
    showEdit(R"("{A} {B}")", R"("A": {"Min": 0, "Max": 9, "Current": {"'Bind": "A"}},
                               "B": {"Min": 0, "Max": 99, "Current": {"'Bind": "B"}})");
    const RECT r = rectOf(L"E");
    // B is the last field, so its line reaches the element's right edge. The area is 6 by 2
    // pixels, all 12 of which must have the line's colour.
    const RECT underB{r.right - 6, r.bottom - 2, r.right, r.bottom};
    EXPECT_EQ(countPixels(underB, ink), 12) << "the second value is marked";
    press(Ui::keyRight);
    // The cursor swaps the two colours, so the line is now drawn in the background's colour on a
    // filled cell.
    EXPECT_EQ(countPixels(underB, paper), 12) << "marked under the cursor too";
    const RECT underA{r.left, r.bottom - 2, r.left + 4, r.bottom};
    // Counted only after the cursor has moved to B; while it is on A, that cell is filled with
    // ink.
    EXPECT_EQ(countPixels(underA, ink), 0) << "the first value is in range";
}

TEST_F(EditTest, ChangesOfTheTemplateOrLimitsRebuildFromTheCurrentValues) {
    m_context.setProperty<Ui::UiString>(L"Format", L"{A}");
    m_context.setProperty(L"A", 3.0);
    m_context.setProperty(L"Max", 9.0);
    showEdit(R"({"'Bind": "Format"})",
             R"("A": {"Min": 0, "Max": {"'Bind": "Max"}, "Current": {"'Bind": "A"}})");
    set(L"Max", 20.0);
    // 3 within 0 to 9 is one digit. With a limit of 20 the entry needs two, so the fields
    // themselves change and not just their choices.
    EXPECT_EQ(shown(), L"[0]3");
    set<Ui::UiString>(L"Format", L"= {A}");
    EXPECT_EQ(shown(), L"= [0]3");
}

// The screen puts the value in force back while the editor is open: the fields show it at once
// and the cursor stays; a write of the value shown, and the element's own writes, change nothing.
TEST_F(EditTest, AValueWrittenElsewhereShowsAtOnceAndTheCursorStays) {
    m_context.setProperty(L"H", 9.0);
    m_context.setProperty(L"M", 5.0);
    m_context.setProperty(L"On", 0.0);
    showEdit(R"("{H}:{M} {On}")",
             clock + R"(, "On": {"Options": ["Off", "On"], "Current": {"'Bind": "On"}})");
    press(Ui::keyRight);
    EXPECT_EQ(shown(), L"0[9]:05 Off");
    set(L"H", 14.0);
    // A new hour builds its fields anew, yet the cursor remains on the units, the second digit.
    EXPECT_EQ(shown(), L"1[4]:05 Off");
    set(L"M", 30.0);
    set(L"On", 1.0);
    EXPECT_EQ(shown(), L"1[4]:30 On");
    press(Ui::keyRight);
    press(Ui::keyUp);
    // Right goes from the units of the hour over the colon to the tens of the minutes, where Up
    // turns 30 into 40.
    EXPECT_EQ(shown(), L"14:[4]0 On") << "a step is the element's own write";
    EXPECT_EQ(property(L"M"), 40.0);
    set(L"M", 40.0);
    EXPECT_EQ(shown(), L"14:[4]0 On");
}

// The fields a value written elsewhere builds anew are drawn with the cursor where it was, not on
// the first field.
TEST_F(EditTest, AValueWrittenElsewhereIsDrawnWithTheCursorWhereItWas) {
    m_context.setProperty(L"H", 9.0);
    m_context.setProperty(L"M", 5.0);
    showEdit(R"("{H}:{M}")", clock);
    press(Ui::keyRight);  // the hour's units
    set(L"M", 30.0);
    const cegui::ScreenDc screen;
    cegui::Font font(Ui::ScriptTypes::defaultFont());
    const cegui::SelectedObject selection(screen, font.handleRef());
    const SIZE digit = cegui::textExtent(screen, L"0");
    const RECT r = rectOf(L"E");
    const RECT hourTens{r.left, r.top, r.left + digit.cx, r.bottom};
    const RECT hourUnits{r.left + digit.cx, r.top, r.left + 2 * digit.cx, r.bottom};
    // The cursor's cell is filled with the text colour and its digit cut out in the background's,
    // so ink prevails there and paper in the cell beside it.
    EXPECT_GT(countPixels(hourUnits, ink), countPixels(hourUnits, paper)) << "the cursor's cell";
    EXPECT_LT(countPixels(hourTens, ink), countPixels(hourTens, paper)) << "a cell without the cursor";
}

TEST_F(EditTest, ALaterRangeErrorIsReportedAndDoesNotEndTheDisplay) {
    m_context.setProperty(L"Max", 20.0);
    showEdit(R"("{A} {B}")", R"("A": {"Min": 0, "Max": 9, "Current": 4},
                               "B": {"Min": 10, "Max": {"'Bind": "Max"}, "Current": 15})");
    platform::kernel::DebugCapture debug;
    set(L"Max", 5.0);
    EXPECT_TRUE(debug.contains(L"ScriptError: Edit element values out of range")) << debug.text();
    // Fields are built from left to right: the 4 and the space stand before the faulty entry and
    // remain, while B adds nothing.
    EXPECT_EQ(shown(), L"[4] ") << "the fields built before the fault";
    set(L"Max", 30.0);
    // Only works if the subscription to "Max" outlives the failed build; the value 15 then returns
    // without a new layout.
    EXPECT_EQ(shown(), L"[4] 15") << "the entry's limits are still watched";
}

TEST_F(EditTest, EnterRunsOnOkOnlyWhileValid) {
    m_context.setProperty(L"Valid", false);
    showEdit(R"("{A}")", R"("A": {"Min": 0, "Max": 9})", R"(, "IsValid": {"'Bind": "Valid"})");
    press(Ui::keyEnter);
    // Checked before "Valid" changes, so the single call expected further down can only come from
    // the second Enter.
    EXPECT_TRUE(m_services.calls().empty());
    set(L"Valid", true);
    press(Ui::keyEnter);
    EXPECT_EQ(m_services.calls(), (std::vector<std::string>{"setView Done"}));
}

TEST_F(EditTest, WithoutEditableFieldsArrowsDoNothingAndEnterStillRuns) {
    showEdit(R"("fixed {A}")", R"("A": {"Min": 5, "Max": 5, "Current": 5})");
    for (int key : {Ui::keyUp, Ui::keyDown, Ui::keyLeft, Ui::keyRight})
        press(key);
    EXPECT_EQ(shown(), L"fixed 5");
    EXPECT_EQ(edit().current(), -1);
    press(Ui::keyEnter);
    EXPECT_EQ(m_services.calls(), (std::vector<std::string>{"setView Done"}));
}

// The element keeps the room of every field's widest choice; a field of words is drawn as wide as
// the word it shows (a date then reads as it does in a text), with the cursor's cell inverted.
TEST_F(EditTest, AWordTakesItsOwnWidthInTheRoomOfTheWidestWithTheCursorInverted) {
    for (const wchar_t* word : {L"i", L"WWW"}) {
        SCOPED_TRACE(std::string(word, word + std::wcslen(word)));
        // "Current" is the index of the option under test: 0 for "i", 1 for "WWW".
        showEdit(R"("{A}|")", std::string(R"("A": {"Options": ["i", "WWW"], "Current": )") +
                                   (word[0] == L'i' ? "0" : "1") + "}");
        const cegui::ScreenDc screen;
        cegui::Font font(Ui::ScriptTypes::defaultFont());
        const cegui::SelectedObject selection(screen, font.handleRef());
        const SIZE widest = cegui::textExtent(screen, L"WWW");
        const SIZE shown = cegui::textExtent(screen, word);
        const SIZE bar = cegui::textExtent(screen, L"|");
        const RECT r = rectOf(L"E");
        // The element's width is the same for both words: the widest choice plus the bar that
        // follows the field.
        EXPECT_EQ(r.right - r.left, widest.cx + bar.cx);
        EXPECT_EQ(r.bottom - r.top, cegui::textMetrics(screen).tmHeight);
        // The cell is as wide as the word shown, not as the room kept for it; with "i" most of
        // that room lies behind the bar.
        const RECT cell{r.left, r.top, r.left + shown.cx, r.top + shown.cy};
        EXPECT_GT(countPixels(cell, ink), countPixels(cell, paper))
            << "the cursor's cell is filled in ForeColor";
        EXPECT_GT(countPixels(cell, paper), 0) << "with its text in BackColor";
        const RECT next{cell.right, r.top, cell.right + bar.cx, r.bottom};
        EXPECT_GT(countPixels(next, ink), 0) << "the text after the word follows it at once";
        // What the narrow word leaves unused must be blank. For "WWW" this rectangle has no width,
        // so the check has content only for "i".
        EXPECT_EQ(countPixels(RECT{cell.right + bar.cx, r.top, r.right, r.bottom}, ink), 0);
    }
}

}  // namespace
