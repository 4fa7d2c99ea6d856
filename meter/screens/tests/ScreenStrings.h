#pragma once
// The program's English string table, as the screens load their texts from it.

#include "meter/core/StringManager.h"
#include "meter/resources/ProgramResources.h"
#include "platform/kernel/Modules.h"

inline void useEnglishStrings() {
    registerProgramResources();
    StringManager::init(GetModuleHandleW(nullptr));
}
