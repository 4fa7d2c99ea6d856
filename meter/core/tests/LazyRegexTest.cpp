#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <string>
#include <thread>
#include <vector>

#include "meter/core/LazyRegex.h"

namespace {

// A pattern that does not compile costs nothing until it is used: proof that nothing compiles at
// construction, which is what keeps the program's start free of its patterns.
TEST(LazyRegex, CompilesOnFirstUseNotAtConstruction) {
    const LazyRegex broken("(unclosed");
    EXPECT_THROW(*broken, boost::regex_error);
}

int g_patternsMade = 0;

// A computed pattern text is computed by the first use too, and once.
TEST(LazyRegex, ComputesItsPatternTextOnFirstUseOnce) {
    g_patternsMade = 0;
    const LazyRegex computed([] {
        ++g_patternsMade;
        return std::string(R"(\s*(0|1)\s*)");
    });
    EXPECT_EQ(g_patternsMade, 0);
    EXPECT_TRUE(boost::regex_match(std::string(" 1 "), *computed));
    EXPECT_FALSE(boost::regex_match(std::string("2"), *computed));
    EXPECT_EQ(g_patternsMade, 1);
}

TEST(LazyRegex, MatchesAsThePatternItselfWould) {
    static const LazyRegex version(R"(\*(SA|AM|DA)(\d+)\.(\d{2}))");
    static const LazyWRegex micro(LR"(([0-9.]+)u(\S+))");
    const std::string reply = "@*SA1.23";
    boost::smatch match;
    ASSERT_TRUE(boost::regex_search(reply, match, *version));
    EXPECT_EQ(match[2].str(), "1");
    EXPECT_EQ(match[3].str(), "23");
    // Where a function takes the pattern itself, the lazy one goes as it is.
    const boost::regex& plain = version;
    EXPECT_FALSE(boost::regex_search(std::string("*XX1.23"), plain));
    EXPECT_TRUE(boost::regex_match(std::wstring(L"1.5uW"), *micro));
}

// Threads that use a pattern first at the same time all get the one compiled pattern.
TEST(LazyRegex, ConcurrentFirstUsesShareOnePattern) {
    const LazyRegex word(R"([[:xdigit:]]{1,4})");
    std::vector<const boost::regex*> seen(8, nullptr);
    {
        std::vector<std::jthread> users;
        for (auto& slot : seen) {
            users.emplace_back([&word, &slot] {
                slot = &*word;
                EXPECT_TRUE(boost::regex_match(std::string("BEEF"), *slot));
            });
        }
    }
    for (const boost::regex* pattern : seen)
        EXPECT_EQ(pattern, &*word);
}

}  // namespace
