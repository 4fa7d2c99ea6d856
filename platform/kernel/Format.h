#pragma once
// printf-style formatting with the original platform's conventions, for wide and narrow formats:
// - in a wide format "%s" and "%c" take wide arguments and "%hs"/"%S" narrow ones; in a narrow
//   format the other way round ("%ls", "%ws", "%S" are wide);
// - "l" is 32 bits (long is 32-bit there); "ll", "I64" and "i64" are 64 bits, "I" is pointer-sized;
// - exponents have at least three digits ("1.500000E-003");
// - "%p" prints the address in upper-case hexadecimal, zero-padded to the pointer's width;
// - a null string prints "(null)".
// Numbers always use the C locale, whatever the process locale is. Infinities and NaNs print as
// "inf" and "nan" (the system never depends on their text).

#include <cstdarg>
#include <cstddef>
#include <string>

namespace platform::kernel {

std::wstring vformatW(const wchar_t* format, va_list args);
std::string vformatA(const char* format, va_list args);
std::wstring formatW(const wchar_t* format, ...);
std::string formatA(const char* format, ...);

}  // namespace platform::kernel

// Bounded forms: write at most `count` characters; return the number written, or -1 when the text
// was cut (then the buffer is not terminated), as on the original platform.
int _vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args);
int _snwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, ...);
int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args);
int _snprintf(char* buffer, std::size_t count, const char* format, ...);
