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
        const char c = *p++;
        if (std::isspace(static_cast<unsigned char>(c))) {
            EndWord();
        } else if (m_word.size() < maxWord) {
            m_word.push_back(c);
        } else {
            // This word's line may hold anything: none of it is taken as a word.
            m_word.clear();
            m_dropping = true;
            m_ready.push_back({{}, true});
        }
    }
}

void StdinWords::Finish() {
    if (!m_dropping) {
        EndWord();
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
        m_ready.push_back({std::move(m_word), false});
        m_word.clear();
    }
}
