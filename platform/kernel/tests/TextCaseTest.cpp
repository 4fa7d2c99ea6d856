/*
 * Compares device-style names without regard to the case of letters, through a table of pairs.
 * Equal pairs differ at most in case; unequal ones differ in length, in a digit or in punctuation.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/kernel/TextCase.h"

namespace {

struct Case {
    std::wstring_view a;
    std::wstring_view b;
    bool equal;
};

}  // namespace

TEST(TextCase, NamesAreEqualLetterForLetterInEitherCase) {
    const Case cases[] = {
        {L"USB\\VID_1234&PID_0200\\SIM0102", L"usb\\vid_1234&pid_0200\\sim0102", true},
        {L"\\\\?\\usb#vid_1235&pid_0001#sim0102", L"\\\\?\\USB#Vid_1235&Pid_0001#Sim0102", true},
        {L"", L"", true},
        {L"STORAGE", L"STORAGE", true},
        {L"USB", L"USBSTOR", false},
        {L"SIM0102", L"SIM0103", false},
        {L"vid_1234-pid", L"vid_1234&pid", false},
        {L"A", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::wstring(c.a) << " / " << std::wstring(c.b));
        EXPECT_EQ(platform::kernel::equalIgnoringCase(c.a, c.b), c.equal);
        // Swapping the sides must not change the answer, which matters where one text is the start
        // of the other.
        EXPECT_EQ(platform::kernel::equalIgnoringCase(c.b, c.a), c.equal);
    }
}
