#pragma once
// The meter's own English string table. Its ids are the ids every language library uses; a
// library may lack ids, never add meaning to them.

#include "platform/kernel/StringTableExport.h"

const STRING_RESOURCE_TABLE& englishStringTable();
