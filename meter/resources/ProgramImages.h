#pragma once
// The meter program's own bitmaps and icons, drawn in code and registered with its module:
// bitmaps 111 and 112 (display test stripes), 115 and 116 (menu fades), 101 (start-up picture) and
// 127 (full-screen picture); icons 102, 113, 104, 114 and 103 (battery levels), 105 and 106 (page
// arrows), 109 (position marker), 122 and 123 (paging triangles) and 128 (sub-menu arrow).

#include <cstdint>
#include <string>
#include <vector>

namespace programImages {

// Registers them all with the program's module (GetModuleHandleW(NULL)); the two full-screen
// pictures are drawn by their first lookup, not here.
void registerAll();

// An icon as rows of '#' (opaque black), 'o' (opaque white) and '.' (transparent).
std::vector<std::string> iconPicture(unsigned id);

}  // namespace programImages
