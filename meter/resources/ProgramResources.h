#pragma once
// Registers the meter program's own resources with its module (GetModuleHandleW(NULL)): the
// English string table now; bitmaps and icons join here. Call once at start-up before anything
// loads a resource; calling it again changes nothing.

void registerProgramResources();
