#pragma once
// The rows of a log file. The column title line ends the header; every line after it is a row.
// One data row as the viewer shows it: blanks at either end removed, three-digit
// exponents with a leading zero shortened to two digits (1.234e-003 reads 1.234e-03), then split
// into fields at each tab with the blanks around it. Pure functions.

#include <string>
#include <vector>

#include "meter/screens/log/LogLineReader.h"

// A trailing empty field after the last tab does not count, so an empty line has no field.
std::vector<std::string> splitLogRow(const std::string& line);
// A position field that is wholly a number (as strtod reads one) printed "%.2f", a number that
// rounds to zero without a sign; any other field as it is.
std::string formatPositionField(const std::string& field);
// The column title line: "Timestamp" with blanks around it, then a tab.
bool isLogTitleLine(const std::string& line);
// Reads past the header: true with the title line in `line` when there is one; the rows follow.
bool skipToTitleLine(LogLineReader& reader, std::string& line);
