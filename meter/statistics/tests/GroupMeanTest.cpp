#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <vector>

#include "meter/statistics/GroupMean.h"

namespace {

GroupMean groupOf(double value, int count) {
    GroupMean group;
    for (int i = 0; i < count; ++i) group.add(value);
    return group;
}

// Equal values average to that value exactly, in any number and however the groups are joined:
// plain sums over the count give 0.1 x 3 as 0.10000000000000002 and 27.3 x 7 as
// 27.300000000000004.
TEST(GroupMean, EqualValuesAverageToThatValue) {
    for (const double value : {0.1, 2.2, 27.3, 9.856, -1.256e-6}) {
        GroupMean joined;
        for (int count = 1; count <= 25; ++count) {
            const GroupMean group = groupOf(value, count);
            EXPECT_EQ(group.count(), count);
            EXPECT_EQ(group.mean(), value) << std::setprecision(17) << group.mean() << " of " << count;
            joined.merge(group);
            EXPECT_EQ(joined.mean(), value) << std::setprecision(17) << joined.mean() << " joined to " << count;
        }
    }
}

TEST(GroupMean, SpreadValuesAndJoinedGroups) {
    GroupMean first;
    for (const double value : {1.0, 3.0, 5.0}) first.add(value);
    EXPECT_EQ(first.mean(), 3.0);
    GroupMean second;
    for (const double value : {7.0, 9.0}) second.add(value);
    GroupMean joined;
    joined.merge(first);
    joined.merge(GroupMean());  // an empty group changes nothing
    joined.merge(second);
    EXPECT_EQ(joined.count(), 5);
    EXPECT_EQ(joined.mean(), 5.0);
    joined.reset();
    EXPECT_EQ(joined.count(), 0);
    EXPECT_TRUE(std::isnan(joined.mean()));
    EXPECT_TRUE(std::isnan(GroupMean().mean()));
}

}  // namespace
