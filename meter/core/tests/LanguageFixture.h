#pragma once
// A board whose EEPROM holds the language word (byte 58), with the parameters loaded and the
// strings initialised, as the program starts them. The libraries come from the folder that
// LoadLibraryW uses at the time (a ModuleFolderScope may point it elsewhere).

#include <gtest/gtest.h>

#include "board/BoardState.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/StringManager.h"
#include "meter/resources/ProgramResources.h"
#include "platform/kernel/Modules.h"
#include "testsupport/TempDir.h"

class LanguageFixture : public testing::Test {
protected:
    void startWithLanguage(WORD language) {
        m_board.writeEeprom(58, static_cast<BYTE>(language));
        m_board.writeEeprom(59, static_cast<BYTE>(language >> 8));
        registerProgramResources();
        ParameterStore::registerParameters();
        StringManager::init(GetModuleHandleW(nullptr));
    }

    testsupport::TempDir m_dir;
    board::BoardState m_board{m_dir.path()};
};
