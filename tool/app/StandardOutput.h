#pragma once
// The tool's standard output: replies to standard-input commands and the panels' status and
// progress lines. Every line goes out whole in one write, unbuffered, so that lines of sixteen
// panels never interleave; tests capture the lines instead.

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

void writeStandardOutput(const std::string& text);

// Captures what would be written, for the life of the scope (one at a time). A watcher sees each
// line as it is written, on the writing thread, before the next one can be.
class StandardOutputCapture {
public:
    using Watcher = std::function<void(const std::string& line)>;
    explicit StandardOutputCapture(Watcher watcher = {});
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    std::vector<std::string> Lines() const;
    std::string Text() const;
    void Clear();
};

}  // namespace ostrel
