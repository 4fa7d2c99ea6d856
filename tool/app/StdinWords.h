#pragma once
// The words of the tool's standard input: white-space separated, taken from the bytes as they
// are read, each byte looked at once, so that input of any length costs time in proportion to
// it. A line is kept up to a bound, whatever it holds: its words are taken when it ends (or the
// input does), so that a line that grows past the bound is dropped whole, told as an item of its
// own, and the reader can say so and go on with the next line at once. Used on the
// standard-input thread only.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class StdinWords {
public:
    // The longest line kept, in bytes, without its line feed.
    static constexpr std::size_t maxLine = 64 * 1024;

    struct Item {
        std::string word;
        // A line longer than `maxLine` was dropped (`word` is empty).
        bool dropped = false;
    };

    // Takes the next bytes of input; every line they complete gives its words.
    void Feed(const char* bytes, std::size_t size);
    // The end of input ends a last line.
    void Finish();
    // The next word or drop of a completed line.
    std::optional<Item> Next();

private:
    void Take(char c);
    void EndWord();
    void EndLine();

    std::deque<Item> m_ready;
    // The words of the line being read, and its length so far.
    std::vector<std::string> m_line;
    std::size_t m_lineLength = 0;
    std::string m_word;
    // Skipping the rest of a line that grew too long.
    bool m_dropping = false;
};
