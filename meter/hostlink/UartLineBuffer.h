#pragma once
// Assembles RS232 command lines from single bytes: a line starts at "$" and ends with its CR (kept);
// bytes between lines are noise, "$" inside a line is an ordinary byte, and a line whose CR is not
// among its first 1024 bytes is dropped (reading resumes at the next "$").

#include <cstddef>
#include <memory>
#include <string>

class UartLineBuffer {
public:
    static constexpr std::size_t capacity = 1024;

    // The completed line when `byte` ends one, else empty.
    std::unique_ptr<std::string> add(char byte);
    // Forgets a partial line.
    void clear() { m_count = 0; }
    std::size_t size() const { return m_count; }

private:
    char m_buffer[capacity] = {};
    std::size_t m_count = 0;
};
