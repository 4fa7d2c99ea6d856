#pragma once
// UTF-16 text held as bytes, in either byte order: files that other programs of the original
// system save so (profile files, command lists). A pair of surrogates is joined into its code
// point; a unit that is a surrogate of no pair is kept as that unit, so that text read and written
// again is the same bytes; a last odd byte is no character (U+FFFD). Wide text is written back as
// UTF-16, a code point above U+FFFF as its pair.

#include <string>
#include <string_view>

namespace platform::kernel {

std::wstring fromUtf16Bytes(std::string_view bytes, bool bigEndian);
std::string toUtf16Bytes(std::wstring_view text, bool bigEndian);

}  // namespace platform::kernel
