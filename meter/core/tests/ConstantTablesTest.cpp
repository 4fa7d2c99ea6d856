/*
 * Pins the fixed widths of the log file keywords and spot-checks entries of the sensor and zeroing
 * name tables, so that changed padding or a shifted row fails here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "meter/core/LogFileKeywords.h"
#include "meter/core/SensorTypeNames.h"
#include "meter/core/ZeroingStatusNames.h"

namespace {

TEST(ConstantTables, ValueColumnTextsKeepTheColumnWidth) {
    for (const char* text :
         {LogFileKeywords::over, LogFileKeywords::missed, LogFileKeywords::missing}) {
        EXPECT_EQ(std::strlen(text), 10u) << text;
    }
    // A wide string, so it cannot join the loop over narrow ones above.
    EXPECT_EQ(std::wcslen(LogFileKeywords::under), 10u);
    EXPECT_EQ(std::strlen(LogFileKeywords::separator), 20u);
}

TEST(ConstantTables, NamesByIndex) {
    EXPECT_STREQ(SensorTypeNames[0], L"Unsupported sensor");
    EXPECT_STREQ(SensorTypeNames[10], L"PD Energy");
    EXPECT_STREQ(SensorTypeNames[12], L"RP");
    EXPECT_STREQ(ZeroingStatusNames[0], "ZEROING FAILED");
    EXPECT_STREQ(ZeroingStatusNames[4], "ZEROING COMPLETED");
}

}  // namespace
