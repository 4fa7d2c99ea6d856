#pragma once
// The header value search of the log screens: the first group of a pattern in the first line of
// a log file's header that matches it. The header ends at the separator line that closes the
// statistics block; at most 300 lines are searched. Patterns are Perl regular expressions on
// the file's narrow text. Main thread.

#include <string>

#include <boost/regex.hpp>

// The patterns in use; each anchors itself at the start of a line.
namespace LogHeaderPattern {
const boost::regex& logged();
const boost::regex& minimum();
const boost::regex& maximum();
const boost::regex& average();
const boost::regex& deviation();
const boost::regex& overrange();
const boost::regex& total();
const boost::regex& duration();
const boost::regex& measuring();
const boost::regex& units();
// The function lines of a dBm reading and of a normalized one.
const boost::regex& dbmFunction();
const boost::regex& normalizeFunction();
}  // namespace LogHeaderPattern

// The text of the pattern's first group, empty when the file cannot be opened or no line of its
// header matches.
std::string findLogHeaderValue(const boost::regex& pattern, const std::wstring& path);
