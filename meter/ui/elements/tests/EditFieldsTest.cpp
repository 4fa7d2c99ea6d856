// The edit element's template tokens and the fields that number entries become.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "meter/ui/elements/EditFields.h"

namespace {

namespace EditFields = Ui::EditFields;
using Ui::EditField;

// Puts names in angle brackets and literal text in quotes, so one string shows both the order and
// the kind of the tokens. An empty literal would show as '', so an expected empty string means no
// token at all.
std::wstring describe(const std::vector<EditFields::Token>& tokens) {
    std::wstring text;
    for (const auto& t : tokens)
        text += (t.isName ? L"<" + t.text + L">" : L"'" + t.text + L"'");
    return text;
}

TEST(EditFormat, Tokens) {
    // A name runs from its brace to the next closing one, so "{{}" names "{". An unclosed brace or
    // an empty name ends the result: "x{}y" loses the y as well.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Time {Hours}:{Minutes}", L"'Time '<Hours>':'<Minutes>"},
        {L"{{}", L"<{>"},
        {L"a{b", L"'a'"},
        {L"x{}y", L"'x'"},
        {L"{A}{B}", L"<A><B>"},
        {L"plain } text", L"'plain } text'"},
        {L"", L""},
    };
    for (auto [format, expected] : cases) {
        EXPECT_EQ(describe(EditFields::tokenize(format)), expected) << format;
    }
}

// Each field as its shown choice and, in brackets, its first and last choice.
std::wstring describe(const std::vector<EditField>& fields) {
    std::wstring text;
    for (const EditField& f : fields) {
        if (!text.empty())
            text += L" ";
        text += f.choices[f.index];
        if (f.isEditable())
            text += L"[" + f.choices.front() + L"-" + f.choices.back() + L"]";
    }
    return text;
}

// Joins the fields from left to right as decimal digits: 12, 3 and 4 give 12, 123, then 1234. A
// field of several digits works only in first place, and no fields give 0, as the 0 to 0 case
// needs.
int valueOf(const std::vector<EditField>& fields) {
    int v = 0;
    for (const EditField& f : fields)
        v = v * 10 + f.value();
    return v;
}

struct DigitCase {
    int min, max, current;
    const wchar_t* fields;
};

TEST(EditDigits, OneFieldPerChangingDigit) {
    // Leading digits that min and max share become one fixed field, like the 12 of 1200 to 1299.
    // The first differing digit is bounded by both ends and later ones run 0 to 9, so 0 to 23 can
    // also spell 29: the choices alone do not keep a value in range.
    const DigitCase cases[] = {
        {0, 23, 9, L"0[0-2] 9[0-9]"},
        {0, 59, 5, L"0[0-5] 5[0-9]"},
        {1, 9, 3, L"3[1-9]"},
        {1200, 1299, 1234, L"12 3[0-9] 4[0-9]"},
        {7, 7, 7, L"7"},
        {0, 0, 0, L""},
        {95, 105, 100, L"1[0-1] 0[0-9] 0[0-9]"},
        {0, 999, 42, L"0[0-9] 4[0-9] 2[0-9]"},
    };
    for (const DigitCase& c : cases) {
        SCOPED_TRACE(c.min);
        const std::vector<EditField> fields = EditFields::digitFields(c.min, c.max, c.current);
        EXPECT_EQ(describe(fields), c.fields);
        EXPECT_EQ(valueOf(fields), c.current) << "the digits spell the value";
    }
}

TEST(EditFormatted, ValuesFromMinToMax) {
    EXPECT_EQ(EditFields::formattedChoices(L"%d x", 1, 3),
              (std::vector<std::wstring>{L"1 x", L"2 x", L"3 x"}));
    EXPECT_EQ(EditFields::formattedChoices(L"%02d", 8, 10),
              (std::vector<std::wstring>{L"08", L"09", L"10"}));
    EXPECT_TRUE(EditFields::formattedChoices(L"%d", 3, 2).empty());
}

TEST(EditFormatted, FormatsWithoutExactlyOneArgumentDoNotFail) {
    // Without an argument there is still one text per value, and a second argument cuts the text
    // off where it stands. For "100%" only the absence of an exception is checked.
    EXPECT_EQ(EditFields::formattedChoices(L"fixed", 1, 2),
              (std::vector<std::wstring>{L"fixed", L"fixed"}));
    EXPECT_EQ(EditFields::formattedChoices(L"%d of %d", 4, 4),
              (std::vector<std::wstring>{L"4 of "}));
    EXPECT_NO_THROW(EditFields::formattedChoices(L"100%", 1, 1));
}

TEST(EditChoice, CurrentNamingNoOptionShowsTheFirst) {
    // With two options the fraction is dropped, so 1.9 gives 1. 1e30 and NaN have no int value,
    // and converting them is undefined, so the range has to be tested on the double first.
    const std::pair<double, int> cases[] = {{1, 1},
                                            {1.9, 1},
                                            {0, 0},
                                            {-1, 0},
                                            {2, 0},
                                            {1e30, 0},
                                            {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (auto [current, index] : cases)
        EXPECT_EQ(EditFields::choiceIndex(current, 2), index) << current;
    EXPECT_EQ(EditFields::choiceIndex(0, 0), 0);
}

}  // namespace
