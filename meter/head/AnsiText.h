#pragma once
// Head texts are bytes in the ANSI code page (Windows-1252): the head writes "²" as 0xB2 and
// "µ" as 0xB5. Widening keeps every byte's character.

#include <string>
#include <string_view>

std::wstring widenAnsi(std::string_view text);
