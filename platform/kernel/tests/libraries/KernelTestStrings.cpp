// A text library for the module tests: a string table exported through the entry point, and one
// ordinary exported function.

#include "platform/kernel/StringTableExport.h"

namespace {

constexpr STRING_RESOURCE strings[] = {
    stringResource(100, L"first"),
    stringResource(101, L"Zweite \u00FCber"),
    stringResource(102, L""),
    stringResource(65535, L"last"),
};

constexpr STRING_RESOURCE_TABLE table{0x0409, strings, sizeof strings / sizeof strings[0]};

}  // namespace

EXPORT_STRING_TABLE(table)

extern "C" __attribute__((visibility("default"))) int kernelTestAnswer() {
    return 42;
}
