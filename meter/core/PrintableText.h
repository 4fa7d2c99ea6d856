#pragma once

#include <string>

// The debug rendering of a text: its bytes up to the first byte that is neither printable (32 to
// 126) nor CR nor LF, followed by "[bin]" when such a byte came after at least one good byte; an
// empty text, or one that starts with such a byte, renders empty.
std::string printableText(const std::string& text);
