/*
 * Registers the string table and then the images with the program's module, once per process even
 * when several threads call it together.
 */
#include "meter/resources/ProgramResources.h"

#include <mutex>

#include "meter/resources/EnglishStrings.h"
#include "meter/resources/ProgramImages.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"

void registerProgramResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::kernel::registerStringTable(GetModuleHandleW(nullptr), englishStringTable());
        programImages::registerAll();
    });
}
