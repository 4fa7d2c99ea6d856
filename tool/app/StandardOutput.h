#pragma once
// The tool's standard output: replies to standard-input commands and the panels' status and
// progress lines. Every line goes out whole in one write, unbuffered, so that lines of sixteen
// panels never interleave; tests capture the lines instead.

#include <string>
#include <vector>

namespace ostrel {

void writeStandardOutput(const std::string& text);

// Captures what would be written, for the life of the scope (one at a time).
class StandardOutputCapture {
public:
    StandardOutputCapture();
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    std::vector<std::string> Lines() const;
    std::string Text() const;
    void Clear();
};

}  // namespace ostrel
