/*
 * Binds doubles to screen parameter names and feeds edits back, checking that an edit finds its
 * variable by address. bind() hands out the current value with that address as identity; write()
 * takes a changed value with an identity and reports whether it was stored. A refused edit returns
 * false, changes nothing and leaves a debug line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/screens/EditableValues.h"
#include "platform/kernel/Debug.h"

namespace {

using FromUiModule::ScreenParamChanged;
using Ui::ScreenParamValue;

TEST(EditableValuesTest, BindingSendsTheValueWithTheVariableAsIdentity) {
    EditableValues values;
    double level = 30.0;
    const Ui::ScreenParam param = values.bind(L"LowReadingLevel", level);
    EXPECT_EQ(param.name, L"LowReadingLevel");
    // Asserted, not expected: the next line dereferences this pointer.
    ASSERT_NE(param.value.get<double>(), nullptr);
    EXPECT_EQ(*param.value.get<double>(), 30.0);
    EXPECT_EQ(param.identity, &level);
}

TEST(EditableValuesTest, AnEditIsWrittenIntoItsOwnVariableOnly) {
    EditableValues values;
    double month = 3.0;
    double day = 15.0;
    values.bind(L"CurrentMonth", month);
    values.bind(L"CurrentDay", day);
    // The change carries no name, so &day alone picks the target; month, bound first, must stay
    // 3.0.
    EXPECT_TRUE(values.write(ScreenParamChanged(ScreenParamValue(7.0), &day)));
    EXPECT_EQ(day, 7.0);
    EXPECT_EQ(month, 3.0);
}

TEST(EditableValuesTest, ABindingMadeAgainStaysOneVariable) {
    EditableValues values;
    double index = 0.0;
    values.bind(L"SelectedIndex", index);
    values.bind(L"SelectedIndex", index);
    // 2.7 must arrive unrounded, even for an index, and the second bind must not make the lookup
    // fail.
    EXPECT_TRUE(values.write(ScreenParamChanged(ScreenParamValue(2.7), &index)));
    EXPECT_EQ(index, 2.7);
}

// A retyped property or a stray identity never writes through the identity.
TEST(EditableValuesTest, OtherValuesAndUnknownIdentitiesAreIgnoredWithADebugLine) {
    struct Case {
        const char* name;
        ScreenParamValue value;
        bool knownIdentity;
        // A fragment looked for in the captured debug text, not the whole line.
        const wchar_t* line;
    };
    const std::vector<Case> cases{
        {"text", ScreenParamValue(Ui::UiString(L"12")), true, L"a value of type 1"},
        {"flag", ScreenParamValue(true), true, L"a value of type 4"},
        {"number list", ScreenParamValue(std::vector<double>{1.0}), true, L"a value of type 3"},
        {"unknown identity", ScreenParamValue(5.0), false, L"no variable is bound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditableValues values;
        double bound = 1.0;
        // Never bound, yet a real double, so a write through its address would show as a change
        // from 1.0.
        double other = 1.0;
        values.bind(L"CurrentYear", bound);
        platform::kernel::DebugCapture debug;
        EXPECT_FALSE(values.write(ScreenParamChanged(c.value, c.knownIdentity ? &bound : &other)));
        EXPECT_EQ(bound, 1.0);
        EXPECT_EQ(other, 1.0);
        EXPECT_TRUE(debug.contains(c.line)) << debug.text();
    }
}

}  // namespace
