#pragma once
// The command types each kind of update operation runs from its list, with what each does with
// its "file": one table per kind. The operation reads it to check a list's files before a run;
// the profile reads it to refuse, at load, a list holding a command the operation would pass
// over without a word.

#include <optional>

#include "tool/app/CListFileCheck.h"
#include "tool/app/UCL.h"

namespace ostrel {

// The table of an operation type ("UTP_UPDATE" or "KT_UPDATE"), ending with an entry whose type
// is null; a table without entries for every other type.
const CListFileCheck::TypeUse* listCommandTypes(int operationType);

// The first command of the list whose type the operation type does not run (compared exactly).
std::optional<UCL::Command> firstUnknownCommand(const UCL::List& list, int operationType);

// The state whose <STATE/> entry (its device's ids) lets an operation of the type recognise a
// device in `state`; none where it needs no entry: no device at all, a device class of its own,
// or a state it never sees.
std::optional<int> identifyingState(int operationType, int state);

}  // namespace ostrel
