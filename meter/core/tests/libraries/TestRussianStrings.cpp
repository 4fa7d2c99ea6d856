// A few Russian texts under the meter's string ids. Ids it lacks (among them the day-first date
// pattern, as the real library lacks it) come from English.

#include "platform/kernel/StringTableExport.h"

namespace {

constexpr STRING_RESOURCE strings[] = {
    stringResource(10003, L"Апр."),    stringResource(10056, L"Март"),
    stringResource(10082, L"Русский"), stringResource(10088, L"OVER"),
    stringResource(10098, L"Старт"),
};

constexpr STRING_RESOURCE_TABLE table{0x0419, strings, sizeof strings / sizeof strings[0]};

}  // namespace

EXPORT_STRING_TABLE(table)
