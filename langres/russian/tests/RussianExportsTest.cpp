// The library's exports, found by name as a caller binding it at run time finds them.

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "langres/russian/Russian.h"
#include "langres/russian/tests/RussianLibrary.h"

namespace {

TEST(RussianExports, AreFoundByName) {
    russiantest::RussianLibrary library;
    ASSERT_NE(library.module(), nullptr);
    auto fn = russiantest::exported<std::int32_t (*)()>(library.module(), "fnRussian");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    auto n = russiantest::exported<const std::int32_t*>(library.module(), "nRussian");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(*n, 0);
    ASSERT_NE(library.table(), nullptr);
    EXPECT_EQ(library.table()->language, 0x0419);
    // Everything else stays inside the library.
    EXPECT_EQ(GetProcAddress(library.module(), "strings"), nullptr);
    EXPECT_EQ(GetProcAddress(library.module(), "table"), nullptr);
}

TEST(RussianExports, CRussianIsConstructedAndAssigned) {
    static_assert(std::is_empty_v<CRussian>);
    CRussian first;
    CRussian second;
    EXPECT_EQ(&(second = first), &second);
}

}  // namespace
