/*
 * Checks the text LogCells appends to a sample line, byte for byte. Each table row builds a
 * HeadSample with the local helpers, states the cells it must yield, and runs through its own
 * LogCells, made with or without the function column. The expected numbers come from snprintf, so
 * they do not depend on the formatter under test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "meter/log/LogCells.h"
#include "meter/log/tests/LogTestSupport.h"

namespace {

// One value cell as the lines have always been written: a blank, "%.3e", a blank and a TAB.
std::string cell(double value) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, " %.3e \t", value);
    return std::string(text, static_cast<std::size_t>(length));
}

// The keyword comes already filled to ten characters, so a word cell is fourteen bytes long
// whichever word it holds.
std::string word(const char* keyword) { return std::string("  ") + keyword + " \t"; }

// sampleAt gives value and channelValue the same number. Setting channelValue apart lets a row
// show the column order: 3.25e-300 from channelValue comes first, then -1.0e100 from value.
HeadSample reading(std::int32_t status, double value, double channelValue) {
    HeadSample sample = sampleAt(0, value, status);
    sample.channelValue = channelValue;
    return sample;
}

HeadSample withPosition(HeadSample sample, double x, double y, double size, std::uint32_t flags) {
    sample.hasPosition = true;
    sample.x = x;
    sample.y = y;
    sample.size = size;
    sample.flags = flags;
    return sample;
}

TEST(LogCells, CellsAreThePrintfFormsAndTheFixedWords) {
    const std::string over = word("Over      ");
    const std::string missed = word("Missed    ");
    const std::string missing = word("---       ");
    struct Case {
        const char* name;
        bool functionColumn;
        HeadSample sample;
        std::string cells;
    };
    // A status word takes the place of every number, so with the function column it stands twice.
    // A position part that is not available keeps its cell as dashes, which leaves four cells in
    // the line and the later columns in place.
    const Case cases[] = {
        {"valid", false, reading(0, 1.5e-3, 7.0), cell(1.5e-3)},
        {"negative", false, reading(0, -2.25e-7, 0.0), cell(-2.25e-7)},
        {"zero", false, reading(0, 0.0, 0.0), cell(0.0)},
        {"rounding up to the next power", false, reading(0, 9.9995e-5, 0.0), cell(9.9995e-5)},
        {"function column first", true, reading(0, -1.0e100, 3.25e-300),
         cell(3.25e-300) + cell(-1.0e100)},
        {"denormal", false, reading(0, 4.9e-322, 0.0), cell(4.9e-322)},
        {"over range", false, reading(1, 1.0, 1.0), over},
        {"over range, function column", true, reading(11, 1.0, 1.0), over + over},
        {"missed", true, reading(5, 1.0, 1.0), missed + missed},
        {"missing", false, reading(6, 1.0, 1.0), missing},
        {"position", false, withPosition(reading(0, 1.0, 1.0), -0.5, 12.25, 3.0e-3, 0),
         cell(1.0) + cell(-0.5) + cell(12.25) + cell(3.0e-3)},
        {"position without X and Y", false,
         withPosition(reading(0, 1.0, 1.0), 0.0, 0.0, 2.0, 0x8000),
         cell(1.0) + missing + missing + cell(2.0)},
        {"position without size", false,
         withPosition(reading(0, 1.0, 1.0), -1.0, 1.0, 0.0, 0x80000000),
         cell(1.0) + cell(-1.0) + cell(1.0) + missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line starts with a time text to show that append adds to it and does not overwrite
        // it.
        std::string line = "0.000000\t";
        LogCells(c.functionColumn).append(line, c.sample);
        EXPECT_EQ(line, "0.000000\t" + c.cells);
    }
}

}  // namespace
