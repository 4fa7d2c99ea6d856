/*
 * Checks that the numbers 0 to 9 give the expected virtual keys, in the table's order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "meter/hostlink/HostKeys.h"
#include "platform/user/Windows.h"

namespace {

TEST(HostKeys, TheHostsNumbersMapToTheDisplaysVirtualKeys) {
    const std::vector<WORD> expected = {VK_F5,   VK_F8, VK_F9,   VK_F10,    VK_RIGHT,
                                        VK_LEFT, VK_UP, VK_DOWN, VK_RETURN, VK_F4};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(HostKeys::virtualKey(i), expected[static_cast<std::size_t>(i)]) << i;
    // The numbers just outside the range, -1 and 10, give no key.
    EXPECT_EQ(HostKeys::virtualKey(-1), std::nullopt);
    EXPECT_EQ(HostKeys::virtualKey(10), std::nullopt);
}

}  // namespace
