// The wavelength settings built from AW replies, and the head lines their choices and edits send
// straight into the head module's queue.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "HeadLinkFixture.h"
#include "meter/core/StringManager.h"
#include "meter/head/WavelengthSetting.h"
#include "meter/resources/ProgramResources.h"
#include "platform/kernel/Modules.h"

namespace {

using Values = std::vector<std::wstring>;
using Texts = std::vector<std::string>;

// One AW reply and the setting expected from it. When built is false the remaining fields are not
// compared.
struct AwCase {
    const char* name;
    const char* reply;
    bool built;
    Values values;
    int currentIndex;
    bool editor;
};

// GoogleTest finds this by argument type and prints the row's name on a failure instead of the
// bytes of the struct.
void PrintTo(const AwCase& c, std::ostream* out) {
    *out << c.name;
}

// The head counts places from 1 and the setting from 0, so "DISCRETE 2" expects index 1; place 5
// of a list of two expects -1. A CONTINUOUS reply cut short still gives a setting with an editor,
// but with no values.
const AwCase awCases[] = {
    {"Discrete", "* DISCRETE 2 1064 532\r\n", true, {L"1064", L"532"}, 1, false},
    {"DiscreteWithoutWavelengths", "* DISCRETE 1\r\n", true, {L"NONE"}, 0, false},
    {"DiscreteIndexOutsideTheList",
     "* DISCRETE 5 1064 532\r\n",
     true,
     {L"1064", L"532"},
     -1,
     false},
    // A place outside the range shows the range's start.
    {"ContinuousWithAPlaceOutOfRange",
     "* CONTINUOUS 400 1100 1 633 2000 NONE\r\n",
     true,
     {L"633", L"400", L"NONE"},
     0,
     true},
    {"ContinuousWithAMicrometrePlace",
     "* CONTINUOUS 400 1100 2 633 1.064 NONE\r\n",
     true,
     {L"633", L"1.064", L"NONE"},
     1,
     true},
    {"ContinuousWithoutItsRange", "* CONTINUOUS 400\r\n", true, {}, -1, true},
    {"NotAvailable", "* N/A\r\n", true, {L"N/A"}, 0, false},
    {"NoKindWord", "* 1064 532\r\n", false, {}, 0, false},
    {"Refused", "?NOT SUPPORTED\r\n", false, {}, 0, false},
};

// The head link, and the interface texts the settings show.
class WavelengthFixture : public HeadLinkFixture {
protected:
    WavelengthFixture() {
        // The resources are registered before the string manager starts on the program's own
        // module, which is what a null name gives.
        registerProgramResources();
        StringManager::init(GetModuleHandleW(nullptr));
    }
};

// The fixture already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would add a second Test base.
class WavelengthReplies : public WavelengthFixture, public testing::WithParamInterface<AwCase> {};

TEST_P(WavelengthReplies, GiveTheSettingOfTheirKind) {
    const AwCase& c = GetParam();
    startModule();
    std::unique_ptr<WavelengthSetting> setting = WavelengthSetting::create(*module, c.reply);
    // Rows that expect no setting are settled by this check, and the early return keeps them from
    // reaching the null pointer below.
    ASSERT_EQ(setting != nullptr, c.built);
    if (!setting) {
        return;
    }
    EXPECT_EQ(setting->values(), c.values);
    EXPECT_EQ(setting->currentIndex(), c.currentIndex);
    EXPECT_EQ(setting->editor() != nullptr, c.editor);
}

// The row names become test names, so they have to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(AwReplies, WavelengthReplies, testing::ValuesIn(awCases),
                         [](const testing::TestParamInfo<AwCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WavelengthSetting, WavelengthOfAnOptionText) {
    // A text with a decimal point is in micrometres and one without is in nanometres; NONE gives
    // 0, the value that also means an empty place in the editor.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"1.064", 1064}, {L"NONE", 0}, {L"633", 633}, {L"10600", 10600}, {L"0.532", 532}};
    for (const auto& [text, nanometres] : cases) {
        EXPECT_EQ(WavelengthSetting::wavelengthOf(text), nanometres) << text;
    }
}

// A head writes micrometres with up to three decimals, and read in binary many land a hair below
// the nanometre they name (1.001 is 1.000999...): each must still give that nanometre.
TEST(WavelengthSetting, EveryMicrometreTextGivesTheNanometresItNames) {
    // Failures are collected and reported once, as a check inside the loop could print thousands
    // of messages.
    std::vector<std::wstring> wrong;
    for (int nanometres = 1; nanometres <= 30000; ++nanometres) {
        // The text always has three decimals: 1 becomes "0.001" and 30000 becomes "30.000", well
        // within the buffer.
        wchar_t text[16];
        std::swprintf(text, 16, L"%d.%03d", nanometres / 1000, nanometres % 1000);
        if (WavelengthSetting::wavelengthOf(text) != nanometres) {
            wrong.push_back(text);
        }
    }
    // The message is evaluated only on failure, when the list has at least one entry, so front()
    // is valid there.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " texts read wrong, the first "
                               << std::string(wrong.front().begin(), wrong.front().end());
}

class WavelengthSettingTest : public WavelengthFixture {};

TEST_F(WavelengthSettingTest, TheContinuousRangeAndPlaces) {
    startModule();
    // The reply is given without its line end here, which the setting accepts too.
    auto setting = WavelengthSetting::create(*module, "* CONTINUOUS 400 1100 2 633 1.064 NONE");
    ContinuousWavelengthSetting::Editor& editor = *setting->editor();
    EXPECT_EQ(editor.minWavelength(), 400);
    EXPECT_EQ(editor.maxWavelength(), 1100);
    EXPECT_EQ(editor.valueAt(0), 633);
    EXPECT_EQ(editor.valueAt(1), 1064);
    EXPECT_EQ(editor.valueAt(2), 0);
}

// The place a head keeps in micrometres opens in the editor at the nanometre it shows.
TEST_F(WavelengthSettingTest, AMicrometrePlaceEditsAtTheNanometreItShows) {
    startModule();
    auto setting = WavelengthSetting::create(*module, "* CONTINUOUS 400 1100 1 1.001 NONE");
    EXPECT_EQ(setting->values().front(), L"1.001");
    EXPECT_EQ(setting->editor()->valueAt(0), 1001);
}

class WavelengthCommandsTest : public WavelengthFixture {
protected:
    // The head lines an action on a setting built from `reply` sends, without the saves and event
    // fetches the head thread adds.
    Texts linesOf(const std::string& reply, const std::function<void(WavelengthSetting&)>& action) {
        // The tests compare the whole list of lines, so the traffic of the start has to be over
        // before the action runs.
        startModuleAndSettle();
        std::unique_ptr<WavelengthSetting> setting = WavelengthSetting::create(*module, reply);
        action(*setting);
        // The marker follows the action's own lines, so once it is through they are in the
        // transaction list.
        receiveUpToMarker();
        Texts sent = head.transactions();
        sent.pop_back();  // the marker
        // What remains keeps its order, which matters to the tests that expect two lines.
        sent.erase(std::remove_if(sent.begin(), sent.end(),
                                  [](const std::string& line) {
                                      return line == "$HC S\n" || line == "$GE\n";
                                  }),
                   sent.end());
        return sent;
    }
};

// Place 1 is current and holds 633, place 2 holds 1064 and place 3 is empty. The tests name them
// by index 0 to 2, the lines sent by number 1 to 3.
const char* const continuous = "* CONTINUOUS 400 1100 1 633 1064 NONE";

TEST_F(WavelengthCommandsTest, ChoosingAPlaceSendsItsNumberUnderSessionZero) {
    EXPECT_EQ(linesOf("* DISCRETE 2 1064 532", [](auto& s) { s.select(0); }), (Texts{"$WI 1\n"}));
    // The recorded kinds and the received messages run in parallel, so the position found in one
    // picks the message in the other.
    auto wi = std::find(recorder.kinds.begin(), recorder.kinds.end(), "WiResponse");
    ASSERT_NE(wi, recorder.kinds.end());
    EXPECT_EQ(received[static_cast<std::size_t>(wi - recorder.kinds.begin())]->sessionId, 0);
}

TEST_F(WavelengthCommandsTest, NoWavelengthChoiceSendsNothing) {
    // The setting shows one value at index 0, but there is no place on the head behind it.
    EXPECT_EQ(linesOf("* N/A", [](auto& s) { s.select(0); }), Texts{});
}

TEST_F(WavelengthCommandsTest, ErasingTheCurrentPlaceMakesAnotherCurrentFirst) {
    // Place 1 is current, so place 2 is selected before place 1 is erased; the order of the two
    // lines is part of the check.
    EXPECT_EQ(linesOf(continuous, [](auto& s) { s.editor()->setWavelength(0, 0); }),
              (Texts{"$WI 2\n", "$WE 1\n"}));
}

TEST_F(WavelengthCommandsTest, ErasingTheOnlyPlaceInRangeSendsNothing) {
    // With the other two places empty there is nothing to switch to, so the erase is dropped
    // altogether.
    EXPECT_EQ(linesOf("* CONTINUOUS 400 1100 1 633 NONE NONE",
                      [](auto& s) { s.editor()->setWavelength(0, 0); }),
              Texts{});
}

TEST_F(WavelengthCommandsTest, ErasingAnotherPlace) {
    // Place 2 is not current, so no selection has to come first.
    EXPECT_EQ(linesOf(continuous, [](auto& s) { s.editor()->setWavelength(1, 0); }),
              (Texts{"$WE 2\n"}));
}

TEST_F(WavelengthCommandsTest, ModifyingTheCurrentPlace) {
    // The line for the current place carries the wavelength alone, without a place number.
    EXPECT_EQ(linesOf(continuous, [](auto& s) { s.editor()->setWavelength(0, 700); }),
              (Texts{"$WL 700\n"}));
}

TEST_F(WavelengthCommandsTest, DefiningAPlaceThatHeldAWavelengthErasesItFirst) {
    // Place 2 still holds 1064, so it is cleared before 800 is defined in it.
    EXPECT_EQ(linesOf(continuous, [](auto& s) { s.editor()->setWavelength(1, 800); }),
              (Texts{"$WE 2\n", "$WD 2 800\n"}));
}

TEST_F(WavelengthCommandsTest, DefiningAnEmptyPlace) {
    // Place 3 holds NONE, so the definition goes out without an erase.
    EXPECT_EQ(linesOf(continuous, [](auto& s) { s.editor()->setWavelength(2, 800); }),
              (Texts{"$WD 3 800\n"}));
}

}  // namespace
