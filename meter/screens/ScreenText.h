#pragma once
// Texts of the string table with values put in, as boost::format fills them ("%d" of a double
// prints its general form, "%1$d" takes an argument by position). A translation whose
// placeholders do not fit the arguments is filled from the English text instead, so a faulty
// language library can never stop the program. Main thread.

#include <string>

#include <boost/format.hpp>

#include "meter/core/StringManager.h"

namespace ScreenText {

template <class... Args>
std::wstring fill(const std::wstring& pattern, const Args&... args) {
    boost::wformat format(pattern);
    (format % ... % args);
    return format.str();
}

template <class... Args>
std::wstring fillString(UINT id, const Args&... args) {
    try {
        return fill(StringManager::loadString(id), args...);
    } catch (const boost::io::format_error&) {
        return fill(StringManager::loadEnglishString(id), args...);
    }
}

}  // namespace ScreenText
