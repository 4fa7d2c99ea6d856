#pragma once
// The words of the tool's standard input: white-space separated, taken from the bytes as they
// are read, each byte looked at once, so that input of any length costs time in proportion to
// it. A word is kept up to a bound; one that grows past it is dropped with the rest of its line,
// and the drop is told as an item of its own, so that the reader can say so and go on with the
// next line at once. Used on the standard-input thread only.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

class StdinWords {
public:
    // The longest word kept, in bytes.
    static constexpr std::size_t maxWord = 64 * 1024;

    struct Item {
        std::string word;
        // A line with a word longer than `maxWord` was dropped (`word` is empty).
        bool dropped = false;
    };

    // Takes the next bytes of input; every word they complete is queued.
    void Feed(const char* bytes, std::size_t size);
    // The end of input ends a last word.
    void Finish();
    // The next queued word or drop.
    std::optional<Item> Next();

private:
    void EndWord();

    std::deque<Item> m_ready;
    std::string m_word;
    // Skipping the rest of a line whose word grew too long.
    bool m_dropping = false;
};
