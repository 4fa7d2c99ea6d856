#pragma once
// Texts of the log settings screen. Pure functions.

#include <cstdint>
#include <string>

// Below 1024 "%d bytes"; else "%.3g" of the value in K, M, G or T (at most T) followed by "B":
// 3,500,000 reads "3.34MB", 1,047,552 "1.02e+03KB".
std::wstring freeSpaceText(std::uint64_t bytes);
