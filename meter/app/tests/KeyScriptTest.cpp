// The lines of a key script, and how bright a host window shows the display.

#include <gtest/gtest.h>

#include "meter/app/BacklightBrightness.h"
#include "meter/app/KeyScript.h"
#include "meter/app/ProgramOptions.h"
#include "meter/ui/Keys.h"

namespace {

using namespace std::chrono_literals;

// Without a number a key is held for 100 ms, while an explicit 0 is kept as 0. Spaces around the
// line and a trailing carriage return are ignored. Names are case-sensitive, so "enter" gives
// monostate, as do a hold that is not a plain number, an extra field and a wait without a
// duration.
TEST(KeyScript, LinesAreKeysWithHoldTimesOrPauses) {
    struct Case {
        const char* line;
        KeyScript::Step step;
    } const cases[] = {
        {"SoftKey1", KeyScript::Press{Ui::softKey1, 100ms}},
        {"Power 1500", KeyScript::Press{Ui::keyPower, 1500ms}},
        {"  Enter  \r", KeyScript::Press{Ui::keyEnter, 100ms}},
        {"Right 0", KeyScript::Press{Ui::keyRight, 0ms}},
        {"wait 250", KeyScript::Pause{250ms}},
        {"", std::monostate()},
        {"enter", std::monostate()},
        {"Up fast", std::monostate()},
        {"Up 10 20", std::monostate()},
        {"Down -5", std::monostate()},
        {"wait", std::monostate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const KeyScript::Step step = KeyScript::parse(c.line);
        // Comparing the kinds first, and ending the test on a mismatch, keeps the std::get calls
        // below from throwing. Two monostates have nothing more to compare.
        ASSERT_EQ(step.index(), c.step.index());
        if (const auto* press = std::get_if<KeyScript::Press>(&step)) {
            EXPECT_EQ(press->keyIndex, std::get<KeyScript::Press>(c.step).keyIndex);
            EXPECT_EQ(press->hold, std::get<KeyScript::Press>(c.step).hold);
        } else if (const auto* pause = std::get_if<KeyScript::Pause>(&step)) {
            EXPECT_EQ(pause->duration, std::get<KeyScript::Pause>(c.step).duration);
        }
    }
}

TEST(KeyScript, TheOptionNamesTheSource) {
    std::string message;
    const auto options = ProgramOptions::parse({"--keys", "-"}, message);
    ASSERT_TRUE(options) << message;
    // The lone dash is taken as the option's value, not as another option.
    EXPECT_EQ(options->keysFile, "-");
    EXPECT_NE(ProgramOptions::usage().find("--keys FILE"), std::string::npos);
}

// Level 0 stands for not yet set and gives full brightness, not darkness. Below 240 brightness is
// not proportional to the level: halving to 120 gives 0.75, and halving again to 60 gives 0.5.
TEST(BacklightBrightness, FullAt240AndBeforeALevelIsSetDimmerBelow) {
    EXPECT_EQ(backlightBrightness(0), 1.0);
    EXPECT_EQ(backlightBrightness(240), 1.0);
    EXPECT_EQ(backlightBrightness(120), 0.75);
    EXPECT_EQ(backlightBrightness(60), 0.5);
}

}  // namespace
