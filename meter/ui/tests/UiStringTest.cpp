/*
 * Checks that a UiString holds either a text of its own or a string id whose text is looked up on
 * request. The board state, resources, parameters and string manager are set up before the first
 * lookup.
 */
#include <gtest/gtest.h>

#include "board/BoardState.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/StringManager.h"
#include "meter/resources/ProgramResources.h"
#include "meter/ui/UiString.h"
#include "platform/kernel/Modules.h"
#include "testsupport/TempDir.h"

namespace {

TEST(UiString, TextsAreTheirOwnAndIdsAreLookedUpWhenShown) {
    testsupport::TempDir folder;
    board::BoardState board(folder.path());
    registerProgramResources();
    ParameterStore::registerParameters();
    StringManager::init(GetModuleHandleW(nullptr));

    EXPECT_EQ(Ui::UiString(L"12.5 mW").text(), L"12.5 mW");
    EXPECT_EQ(Ui::UiString().text(), L"");
    const Ui::UiString locked = Ui::UiString::fromStringId(10047);
    EXPECT_TRUE(locked.isStringId());
    EXPECT_EQ(locked.text(), L"Keypad locked");
    // Only the low 16 bits name the string.
    EXPECT_EQ(Ui::UiString::fromStringId(10047 + 0x10000).text(), L"Keypad locked");
    // The text "10047" and the id 10047 differ, although the digits match.
    EXPECT_FALSE(Ui::UiString(L"10047") == locked);
}

}  // namespace
