/*
 * Turns a text into parallel lists of lines and widths, which stay equal in length because each
 * line is pushed together with its width. The constructor splits at line feeds and hands each
 * paragraph on for breaking at spaces. Widths come from the caller's measure function.
 */
#include "platform/gdi/TextLayout.h"

#include <algorithm>

namespace platform::gdi {

TextLayout::TextLayout(const std::wstring& text, bool singleLine, bool wordBreak, int width,
                       const Measure& measure) {
    if (singleLine) {
        std::wstring line;
        std::copy_if(text.begin(), text.end(), std::back_inserter(line),
                     [](wchar_t c) { return c != L'\r' && c != L'\n'; });
        // Measured first, since the next statement moves the line away.
        m_widths.push_back(measure(line));
        m_lines.push_back(std::move(line));
        return;
    }
    std::size_t start = 0;
    for (;;) {
        // Text ending in a line feed gets a last empty line, so "a\n" makes two lines.
        std::size_t end = text.find(L'\n', start);
        std::wstring paragraph = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.pop_back();
        addParagraph(paragraph, wordBreak, width, measure);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
}

void TextLayout::addParagraph(const std::wstring& paragraph, bool wordBreak, int width, const Measure& measure) {
    if (!wordBreak) {
        m_widths.push_back(measure(paragraph));
        m_lines.push_back(paragraph);
        return;
    }
    std::wstring line;
    std::size_t i = 0;
    bool any = false;
    while (i < paragraph.size()) {
        // The next word with the spaces in front of it.
        std::size_t wordStart = paragraph.find_first_not_of(L' ', i);
        if (wordStart == std::wstring::npos) {
            line += paragraph.substr(i);  // trailing spaces stay on the line
            break;
        }
        std::size_t wordEnd = paragraph.find(L' ', wordStart);
        if (wordEnd == std::wstring::npos) wordEnd = paragraph.size();
        std::wstring candidate = line + paragraph.substr(i, wordEnd - i);
        // An empty line takes its first word however wide it is. At 10 per character and width 45,
        // "aa bb" measures 50, so "aa" is pushed and "bb" starts the next line.
        if (!line.empty() && measure(candidate) > width) {
            m_widths.push_back(measure(line));
            m_lines.push_back(line);
            any = true;
            line = paragraph.substr(wordStart, wordEnd - wordStart);
        } else {
            line = std::move(candidate);
        }
        i = wordEnd;
    }
    // An empty paragraph still yields one empty line, so blank lines keep their place.
    if (!line.empty() || !any) {
        m_widths.push_back(measure(line));
        m_lines.push_back(line);
    }
}

int TextLayout::widest() const {
    return m_widths.empty() ? 0 : *std::max_element(m_widths.begin(), m_widths.end());
}

std::wstring withoutPrefixes(const std::wstring& text) {
    std::wstring result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skips the mark and copies the next character unexamined, so "&&" gives "&" and "&File"
        // gives "File"; a lone mark at the end is dropped.
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        else if (text[i] == L'&') continue;
        result += text[i];
    }
    return result;
}

}  // namespace platform::gdi
