/*
 * Splits bytes into words, line by line. Take builds a word, EndWord moves it to the current line,
 * and EndLine moves that line to the queue that Next empties in order. While a long line is
 * dropped, Feed skips to its line feed, over several calls if need be.
 */
#include "tool/app/StdinWords.h"

#include <cctype>
#include <cstring>

void StdinWords::Feed(const char* bytes, std::size_t size) {
    const char* p = bytes;
    const char* const end = bytes + size;
    while (p < end) {
        if (m_dropping) {
            const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (!lineEnd) return;
            m_dropping = false;
            p = static_cast<const char*>(lineEnd) + 1;
            continue;
        }
        Take(*p++);
    }
}

void StdinWords::Take(char c) {
    if (c == '\n') {
        EndLine();
        return;
    }
    // White space counts too: a line of 65536 bytes is kept, and byte 65537 drops it.
    if (++m_lineLength > maxLine) {
        // None of the line is taken, whatever it held: words before the bound go with it.
        m_line.clear();
        m_word.clear();
        m_lineLength = 0;
        m_dropping = true;
        m_ready.push_back({{}, true});
        return;
    }
    // A carriage return is white space, so "Start\r\n" gives "Start". The cast keeps bytes above
    // 127 within the range isspace accepts.
    if (std::isspace(static_cast<unsigned char>(c))) {
        EndWord();
    } else {
        m_word.push_back(c);
    }
}

void StdinWords::Finish() {
    // A dropped line was reported when it passed the bound and has left nothing to queue.
    if (!m_dropping) {
        EndLine();
    }
    m_dropping = false;
}

std::optional<StdinWords::Item> StdinWords::Next() {
    if (m_ready.empty()) {
        return std::nullopt;
    }
    Item item = std::move(m_ready.front());
    m_ready.pop_front();
    return item;
}

void StdinWords::EndWord() {
    if (!m_word.empty()) {
        m_line.push_back(std::move(m_word));
        m_word.clear();
    }
}

void StdinWords::EndLine() {
    EndWord();
    for (auto& word : m_line) {
        m_ready.push_back({std::move(word), false});
    }
    m_line.clear();
    m_lineLength = 0;
}
