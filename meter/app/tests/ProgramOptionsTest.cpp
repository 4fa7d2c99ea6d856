/*
 * Runs a table of command lines through the parser and checks that each is either accepted without
 * a message or refused with a first line naming the option at fault.
 */
#include <gtest/gtest.h>

#include "meter/app/ProgramOptions.h"

namespace {

// One command line and the first message line it must produce, newline included.
struct Case {
    std::vector<std::string> arguments;
    std::string message;  // empty when the options are taken
};

TEST(ProgramOptions, TakesGoodValuesAndNamesTheBadOnes) {
    const Case cases[] = {
        {{"--display", "sdl", "--screen-png", "shot.png"}, ""},
        {{"--display", "x11"}, "veltrix: bad value for --display: 'x11'\n"},
        {{"--display=x11"}, "veltrix: bad value for --display: 'x11'\n"},
        {{"--screen-png", ""}, "veltrix: bad value for --screen-png: ''\n"},
        {{"--run-dir="}, "veltrix: bad value for --run-dir: ''\n"},
        {{"--display"}, "veltrix: unknown or incomplete option '--display'\n"},
        {{"--bogus"}, "veltrix: unknown or incomplete option '--bogus'\n"},
        {{"-x=1"}, "veltrix: unknown or incomplete option '-x=1'\n"},
    };
    for (const auto& c : cases) {
        // Needs at least one argument in each case.
        SCOPED_TRACE(c.arguments.front());
        std::string message;
        auto options = ProgramOptions::parse(c.arguments, message);
        EXPECT_EQ(options.has_value(), c.message.empty());
        // Keeps only the first line. With no newline, npos + 1 wraps to 0 and the result is empty,
        // which is what an accepted case expects.
        EXPECT_EQ(message.substr(0, message.find('\n') + 1), c.message);
        if (options) {
            // The relative "shot.png" must come back as an absolute path.
            EXPECT_TRUE(options->screenPng.is_absolute());
        }
    }
}

}  // namespace
