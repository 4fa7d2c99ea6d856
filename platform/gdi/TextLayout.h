#pragma once
// How DrawTextW cuts a text into lines: at line feeds, and with word breaking at the spaces before a
// word that would pass the width. A word wider than the width keeps a line of its own and is not
// cut. The spaces at a break are dropped.

#include <functional>
#include <string>
#include <vector>

namespace platform::gdi {

class TextLayout {
public:
    using Measure = std::function<int(const std::wstring&)>;

    // `width` is only used with word breaking. A single-line layout keeps the text as one line
    // without its line-break characters.
    TextLayout(const std::wstring& text, bool singleLine, bool wordBreak, int width, const Measure& measure);

    const std::vector<std::wstring>& lines() const { return m_lines; }
    const std::vector<int>& widths() const { return m_widths; }
    int widest() const;

private:
    void addParagraph(const std::wstring& paragraph, bool wordBreak, int width, const Measure& measure);

    std::vector<std::wstring> m_lines;
    std::vector<int> m_widths;
};

// Removes the '&' prefix marks ("&&" stands for "&").
std::wstring withoutPrefixes(const std::wstring& text);

}  // namespace platform::gdi
