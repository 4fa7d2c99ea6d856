/*
 * Covers the calendar types and the device clock. Date and Time check their fields on construction
 * and stop fatally on the first bad one, whereas a DateTime built from plain numbers takes them
 * unchecked and leaves it to setClock() to fail. The clock tests run on a manual clock that moves
 * only when told to, and the text tests switch the language through the parameter and
 * StringManager. Clock offset and language are global, so the fixture resets them around its
 * tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "board/BoardState.h"
#include "meter/core/DateTime.h"
#include "meter/core/FatalPolicy.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/resources/ProgramResources.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Time.h"
#include "testsupport/TempDir.h"

namespace {

// Turns a fatal stop into its message so that it can be compared like a value. Without a stop it
// returns a text that matches no expected line; other exceptions pass through.
std::wstring fatalLine(const std::function<void()>& action) {
    try {
        action();
    } catch (const FatalStop& stop) {
        return stop.line();
    }
    return L"(no stop)";
}

TEST(Calendar, DaysInMonth) {
    struct Case {
        int year;
        Month month;
        int days;
    };
    // The century rule is the delicate part: 1900 and 2100 divide by 100 but not by 400 and have
    // 28 days in February, while 2000 divides by 400 and has 29.
    const Case cases[] = {
        {2000, february, 29}, {2012, february, 29}, {1900, february, 28}, {2013, february, 28},
        {2013, january, 31},  {2013, april, 30},    {2013, december, 31}, {2100, february, 28},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(daysInMonth(c.year, c.month), c.days) << c.year << "-" << monthNumber(c.month);
    }
}

TEST(Calendar, MonthNumbers) {
    // The enumerators count from 0, the numbers from 1. That is why Month(12) is already out of
    // range in the field checks.
    EXPECT_EQ(monthFromNumber(1), january);
    EXPECT_EQ(monthFromNumber(12), december);
    EXPECT_EQ(monthNumber(march), 3);
}

TEST(Calendar, OutOfRangeFieldsStopWithTheirCheck) {
    struct Case {
        std::function<void()> construct;
        const char* check;
        int line;
    };
    // Fields are checked in the order year, month, day and hour, minute, second, and only the
    // first failure is reported: Date(0, Month(12), 40) is wrong in all three but names the year.
    // The month must be checked before the day, since the day's limit is looked up by month.
    const std::vector<Case> cases = {
        {[] { Date(2013, february, 29); }, "m_day >= 1 && m_day <= daysInMonth(m_year, m_month)",
         26},
        {[] { Date(2013, march, 0); }, "m_day >= 1 && m_day <= daysInMonth(m_year, m_month)", 26},
        {[] { Date(0, march, 1); }, "m_year > 0", 24},
        {[] { Date(0, Month(12), 40); }, "m_year > 0", 24},  // the first failing field
        {[] { Date(2013, Month(12), 1); }, "m_month >= january && m_month <= december", 25},
        {[] { Date(2013, Month(-1), 1); }, "m_month >= january && m_month <= december", 25},
        {[] { Time(24, 0, 0); }, "m_hour >= 0 && m_hour <= 23", 123},
        {[] { Time(-1, 0, 0); }, "m_hour >= 0 && m_hour <= 23", 123},
        {[] { Time(24, 60, 60); }, "m_hour >= 0 && m_hour <= 23", 123},
        {[] { Time(0, 60, 0); }, "m_minute >= 0 && m_minute <= 59", 124},
        {[] { Time(23, 59, 60); }, "m_second >= 0 && m_second <= 59", 125},
    };
    for (const Case& c : cases) {
        // The iterator pair widens the check text character by character, which is correct only
        // because the texts are plain ASCII.
        std::wstring expected = L"FAILED: '" + std::wstring(c.check, c.check + strlen(c.check)) +
                                L"' == false in '.\\TimeUtil' at line " + std::to_wstring(c.line) +
                                L"\r\n";
        EXPECT_EQ(fatalLine(c.construct), expected);
    }
}

TEST(Calendar, ValidValuesAndOrdering) {
    Date leapDay(2012, february, 29);
    EXPECT_EQ(leapDay.year(), 2012);
    EXPECT_EQ(leapDay.month(), february);
    EXPECT_EQ(leapDay.day(), 29);
    EXPECT_LT(Date(2012, february, 29), Date(2012, march, 1));
    // The year decides before month and day: 31 December 2011 has the larger month and day yet
    // comes first.
    EXPECT_LT(Date(2011, december, 31), Date(2012, january, 1));
    EXPECT_EQ(Date(2012, march, 1), Date(2012, march, 1));
    EXPECT_LT(Time(9, 59, 59), Time(10, 0, 0));
    EXPECT_FALSE(Time(10, 0, 1) < Time(10, 0, 0));
    EXPECT_EQ(Time(23, 59, 59), Time(23, 59, 59));
}

TEST(Calendar, DateTimeStoresItsValuesUnchecked) {
    DateTime odd(2013, Month(13), 40, 25, 61, 62);
    EXPECT_EQ(odd.date().month(), Month(13));
    EXPECT_EQ(odd.date().day(), 40);
    EXPECT_EQ(odd.time().hour(), 25);
    EXPECT_EQ(odd.time().second(), 62);
}

// Texts and the clock need the parameters, the strings and a board.
class ClockTest : public testing::Test {
protected:
    void SetUp() override {
        platform::kernel::setClockOffsetMs(0);
        registerProgramResources();
        ParameterStore::registerParameters();
        StringManager::init(GetModuleHandleW(nullptr));
    }
    // Runs while the board and the manual clock still exist, since members are destroyed after
    // TearDown. Without the reset, a test that moved the clock or chose Russian would affect the
    // ones after it.
    void TearDown() override {
        platform::kernel::setClockOffsetMs(0);
        ParameterStore::setInt(ParameterId::language, 0, false);
        StringManager::selectLanguage();
    }
    void selectLanguage(int language) {
        ParameterStore::setInt(ParameterId::language, language, false);
        StringManager::selectLanguage();
    }

    testsupport::TempDir m_dir;
    board::BoardState m_board{m_dir.path()};
    platform::kernel::ManualClockScope m_clock;  // 2013-03-05 00:00:00 at tick 0
};

TEST_F(ClockTest, TextsPutTheMonthFirstOrTheDayFirstWithRussian) {
    DateTime when(Date(2013, march, 5), Time(14, 7, 33));
    EXPECT_EQ(when.toString(), L"Mar/05/2013 14:07");
    EXPECT_EQ(when.date().toString(), L"Mar/05/2013");
    EXPECT_EQ(when.time().toString(), L"14:07");
    selectLanguage(StringManager::russian);
    ASSERT_TRUE(StringManager::isRussianSelected());
    // The selected language decides both the month name and the order of the parts. June falls
    // back to an English name, yet the day still comes first, so the order does not depend on
    // where the name was found.
    EXPECT_EQ(when.toString(), L"05/Март/2013 14:07");
    // A month the library lacks is named in English.
    EXPECT_EQ(Date(2013, june, 1).toString(), L"01/Jun/2013");
}

TEST_F(ClockTest, MonthNamesFollowTheLanguage) {
    const wchar_t* english[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    // The enumerator doubles as the array index, which works because january is 0.
    for (int m = january; m <= december; ++m) {
        EXPECT_EQ(monthName(Month(m)), english[m]);
    }
    selectLanguage(StringManager::russian);
    EXPECT_EQ(monthName(april), L"Апр.");
}

TEST_F(ClockTest, TodayAndNowReadTheLocalClock) {
    // This is 14:07:33.999, or 50853999 ms after midnight. The fraction is dropped, not rounded,
    // so the expected second is 33.
    m_clock.advance(((14 * 60 + 7) * 60 + 33) * 1000 + 999);
    EXPECT_EQ(Date::today(), Date(2013, march, 5));
    DateTime now = DateTime::now();
    EXPECT_EQ(now.date(), Date(2013, march, 5));
    EXPECT_EQ(now.time(), Time(14, 7, 33));
}

TEST_F(ClockTest, SetClockMovesTheDeviceClock) {
    setClock(DateTime(2020, february, 29, 23, 59, 58));
    DateTime now = DateTime::now();
    EXPECT_EQ(now.date(), Date(2020, february, 29));
    EXPECT_EQ(now.time(), Time(23, 59, 58));
    // The clock keeps running from the value that was set: two seconds after 23:59:58 on 29
    // February 2020 it is 1 March. Setting it back to an earlier date afterwards must work as
    // well.
    m_clock.advance(2000);
    EXPECT_EQ(Date::today(), Date(2020, march, 1));
    setClock(2013, march, 5, 0, 0, 2);
    EXPECT_EQ(DateTime::now().time(), Time(0, 0, 2));
}

TEST_F(ClockTest, RefusedClockIsFatal) {
    // The unchecked DateTime carries 30 February as far as SetSystemTime, which refuses it with
    // error 87, invalid parameter. A Date would have stopped earlier, in its own check.
    EXPECT_EQ(fatalLine([] { setClock(DateTime(2013, february, 30, 0, 0, 0)); }),
              L"FAILED: 'SetSystemTime(&now)' == 0 with GetLastError() == 87 in '.\\TimeUtil' at "
              L"line 223\r\n");
}

}  // namespace
