// The date and time editor's fields between the clock and the user: which follow the clock and
// what Enter sets.

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "meter/screens/settings/ClockEditFields.h"

namespace {

using Field = ClockEditFields::Field;

DateTime at(int hour, int minute, int second) { return DateTime(2026, december, 25, hour, minute, second); }

// A field the user changed stays the user's, also once the clock comes round to its value.
TEST(ClockEditFields, AChangedFieldStaysTheUsersAsTheClockPassesIt) {
    ClockEditFields fields;
    fields.load(at(18, 5, 30));
    fields[ClockEditFields::minute] = 6;
    EXPECT_TRUE(fields.follow(at(18, 6, 0)).empty());
    EXPECT_TRUE(fields.follow(at(18, 7, 0)).empty());
    EXPECT_EQ(fields[ClockEditFields::minute], 6);
    const auto entered = fields.entered(at(18, 7, 20));
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->time(), Time(18, 6, 0));
}

// The fields left alone follow the clock, the hour and the date as well as the minute.
TEST(ClockEditFields, TheFieldsLeftAloneFollowTheClock) {
    ClockEditFields fields;
    fields.load(DateTime(2026, december, 31, 23, 59, 30));
    fields[ClockEditFields::hour] = 10;
    EXPECT_EQ(fields.follow(DateTime(2027, january, 1, 0, 0, 0)),
              (std::vector<Field>{ClockEditFields::month, ClockEditFields::day, ClockEditFields::year,
                                  ClockEditFields::minute}));
    EXPECT_EQ(fields[ClockEditFields::year], 2027);
    EXPECT_EQ(fields[ClockEditFields::hour], 10);
}

// Opened at 18:05:30 on 25 December 2026, confirmed at 18:05:42.
TEST(ClockEditFields, EnterSetsOnlyWhatWasChangedAndKeepsTheSecondsOfAnUnchangedTime) {
    const struct {
        const char* name;
        std::vector<std::pair<Field, double>> edits;
        std::optional<DateTime> entered;
    } cases[] = {
        {"nothing", {}, std::nullopt},
        {"a field changed and changed back", {{ClockEditFields::minute, 5}}, std::nullopt},
        {"the day", {{ClockEditFields::day, 3}}, DateTime(2026, december, 3, 18, 5, 42)},
        {"the hour", {{ClockEditFields::hour, 9}}, DateTime(2026, december, 25, 9, 5, 0)},
        {"the minute", {{ClockEditFields::minute, 30}}, DateTime(2026, december, 25, 18, 30, 0)},
        {"a day the month lacks", {{ClockEditFields::month, 10}, {ClockEditFields::day, 31}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClockEditFields fields;
        fields.load(at(18, 5, 30));
        for (const auto& [field, value] : c.edits) fields[field] = value;
        const auto entered = fields.entered(at(18, 5, 42));
        ASSERT_EQ(entered.has_value(), c.entered.has_value());
        if (entered) {
            EXPECT_EQ(entered->date(), c.entered->date());
            EXPECT_EQ(entered->time(), c.entered->time());
        }
    }
}

// A clock outside the years the editor offers shows the nearest one (2000 or 2070); a field the
// user left, the year among them, is set as the clock has it, never as the editor showed it.
TEST(ClockEditFields, AFieldTheUserLeftIsSetAsTheClockHasIt) {
    const struct {
        const char* name;
        int clockYear;
        std::vector<std::pair<Field, double>> edits;
        std::optional<Date> entered;
    } cases[] = {
        {"the month, in 1990", 1990, {{ClockEditFields::month, 2}}, Date(1990, march, 25)},
        {"the month, in 2090", 2090, {{ClockEditFields::month, 2}}, Date(2090, march, 25)},
        {"the day, in 1990", 1990, {{ClockEditFields::day, 3}}, Date(1990, december, 3)},
        {"the year, from 1990", 1990, {{ClockEditFields::year, 2026}}, Date(2026, december, 25)},
        // 29 February: a day of the clock's year, 1996, a leap year where 2000 would be too.
        {"29 February, in 1995",
         1995,
         {{ClockEditFields::month, 1}, {ClockEditFields::day, 29}},
         std::nullopt},
        {"29 February, in 1996",
         1996,
         {{ClockEditFields::month, 1}, {ClockEditFields::day, 29}},
         Date(1996, february, 29)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClockEditFields fields;
        fields.load(DateTime(c.clockYear, december, 25, 18, 5, 30));
        EXPECT_EQ(fields[ClockEditFields::year], c.clockYear < 2000 ? 2000 : 2070);
        for (const auto& [field, value] : c.edits)
            fields[field] = value;
        const auto entered = fields.entered(DateTime(c.clockYear, december, 25, 18, 5, 42));
        ASSERT_EQ(entered.has_value(), c.entered.has_value());
        if (entered) {
            EXPECT_EQ(entered->date(), *c.entered);
            EXPECT_EQ(entered->time(), Time(18, 5, 42));
        }
    }
}

}  // namespace
