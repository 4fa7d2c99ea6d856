#pragma once
// The value cells of one sample line, prebuilt where they are fixed texts. Every cell ends with a
// blank and a TAB; a reading with a function column has two value cells.

#include <string>

#include "meter/head/HeadSample.h"

class LogCells {
public:
    explicit LogCells(bool functionColumn);

    // The value cells of the reading by its status, then its position cells when it has position.
    void append(std::string& line, const HeadSample& sample) const;

private:
    void appendValues(std::string& line, const HeadSample& sample) const;
    void appendPosition(std::string& line, const HeadSample& sample) const;

    bool m_functionColumn;
    std::string m_over;
    std::string m_missed;
    std::string m_missing;
    // The position cells of invalid X and Y, and of an invalid size.
    std::string m_missingXy;
    std::string m_missingSize;
};
