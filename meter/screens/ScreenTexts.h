#pragma once
// Filling the placeholders of string-table texts. The texts are printf-style ("Battery at %d%%
// (%d)", "Spectral range is %1$d to %2$d"), filled as boost::format fills them: positional
// arguments are taken, a conversion letter does not force a type ("%d" of a double prints its
// general form). A translation whose placeholders do not fit the arguments is filled from the
// English text instead; a text never stops the program.

#include <string>

#include <boost/format.hpp>

#include "meter/core/StringManager.h"

namespace ScreenTexts {

namespace detail {
template <class... Args>
bool tryFormat(const std::wstring& pattern, std::wstring& result, const Args&... args) {
    try {
        boost::wformat format(pattern);
        (format % ... % args);
        result = format.str();
        return true;
    } catch (const boost::io::format_error&) {
        return false;
    }
}
}  // namespace detail

// The text of `id` in the selected language with its placeholders filled.
template <class... Args>
std::wstring format(UINT id, const Args&... args) {
    std::wstring result;
    if (detail::tryFormat(StringManager::loadString(id), result, args...) ||
        detail::tryFormat(StringManager::loadEnglishString(id), result, args...)) {
        return result;
    }
    return StringManager::loadEnglishString(id);
}

}  // namespace ScreenTexts
