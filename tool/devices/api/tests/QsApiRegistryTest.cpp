#include <gtest/gtest.h>

#include <stdexcept>

#include "tool/devices/api/QsApiRegistry.h"

namespace {

TEST(QsApiRegistry, UnknownNamesAreRefusedWithTheirText) {
    for (const wchar_t* name : {L"NoSuchCommand", L"", L"hidinquiry"}) {
        try {
            api::Create(name, L"");
            ADD_FAILURE() << "created a command for an unknown name";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unknown API name.");
        }
    }
}

}  // namespace
