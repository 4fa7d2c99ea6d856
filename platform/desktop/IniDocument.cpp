/*
 * Holds an INI text as a list of lines and edits it in place, so that comments, blank lines and
 * unknown lines outlive a change. The constructor splits the text and notes its byte order mark,
 * line end and final line end; text() joins the lines again with these. There is no index: a
 * lookup scans for the section's range and then for the key within it, so the file's first match
 * wins, ignoring case. Edits work on line positions, which hold just until lines are inserted or
 * erased.
 */
#include "platform/desktop/IniDocument.h"

#include <algorithm>

#include "platform/files/CaseFold.h"

namespace platform::desktop {

using platform::files::equalsIgnoringCase;

namespace {

// CR counts as blank, so one kept at the end of a line does not become part of a name or value.
bool isBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring_view trim(std::wstring_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The name of a section header line, or null when the line is not one.
std::optional<std::wstring_view> headerName(std::wstring_view line) {
    line = trim(line);
    if (line.empty() || line.front() != L'[') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    // A missing bracket lets the name run to the end of the line, and text after the bracket is
    // ignored: "[ Main ] x" gives "Main". "[]" is a header with an empty name, not a null result.
    std::size_t close = line.find(L']');
    return trim(close == std::wstring_view::npos ? line : line.substr(0, close));
}

bool isComment(std::wstring_view line) {
    line = trim(line);
    return !line.empty() && line.front() == L';';
}

// Both views point into the line they were read from and are invalid once that line changes.
struct KeyLine {
    std::wstring_view key;
    std::wstring_view value;
};

std::optional<KeyLine> keyLine(std::wstring_view line) {
    if (isComment(line) || headerName(line)) {
        return std::nullopt;
    }
    // The first equals sign divides the line: "a = b=c" gives key "a" and value "b=c". A line
    // without one is no key line, while "=x" is one with an empty key.
    std::size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos) {
        return std::nullopt;
    }
    return KeyLine{trim(line.substr(0, equals)), trim(line.substr(equals + 1))};
}

std::wstring unquote(std::wstring_view value) {
    // Takes off one matching outer pair. The size check keeps a lone quote, which is its own front
    // and back, from being cut.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::wstring(value);
}

constexpr wchar_t byteOrderMark = L'\uFEFF';

}  // namespace

std::wstring_view withoutByteOrderMark(std::wstring_view text) {
    if (!text.empty() && text.front() == byteOrderMark) text.remove_prefix(1);
    return text;
}

IniDocument::IniDocument(std::wstring_view whole) {
    const std::wstring_view text = withoutByteOrderMark(whole);
    m_byteOrderMark = text.size() != whole.size();
    // Leaves before back() is called on an empty view.
    if (text.empty()) {
        return;
    }
    std::size_t firstFeed = text.find(L'\n');
    // The first line end decides for the whole document: after "a\r\nb\n" both lines are written
    // back with CR LF.
    bool crLf = firstFeed != std::wstring_view::npos && firstFeed > 0 && text[firstFeed - 1] == L'\r';
    if (firstFeed != std::wstring_view::npos) {
        m_lineEnd = crLf ? L"\r\n" : L"\n";
    }
    m_endsWithLineEnd = text.back() == L'\n';
    std::size_t pos = 0;
    // A final LF makes no extra empty line: "a\n" gives one line, and "a\n\nb" gives "a", "" and
    // "b". m_endsWithLineEnd records the difference between "a" and "a\n".
    while (pos < text.size()) {
        std::size_t feed = text.find(L'\n', pos);
        std::size_t end = feed == std::wstring_view::npos ? text.size() : feed;
        std::wstring_view line = text.substr(pos, end - pos);
        // A CR belongs to the line end only in a file whose lines end in CR LF; elsewhere it is
        // the line's own and is written back with it.
        if (crLf && feed != std::wstring_view::npos && !line.empty() && line.back() == L'\r') {
            line.remove_suffix(1);
        }
        m_lines.emplace_back(line);
        pos = end + 1;
    }
}

std::wstring IniDocument::text() const {
    std::wstring result = m_byteOrderMark ? std::wstring(1, byteOrderMark) : std::wstring();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        result += m_lines[i];
        // Line ends go between lines, and after the last one if the text had one or an edit asked
        // for it.
        if (i + 1 < m_lines.size() || m_endsWithLineEnd) {
            result += m_lineEnd;
        }
    }
    return result;
}

std::optional<IniDocument::Range> IniDocument::find(std::wstring_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        auto name = headerName(m_lines[i]);
        if (!name || !equalsIgnoringCase(*name, trim(section))) {
            continue;
        }
        // header is the header's line, end is one past the last line that is not blank, and next
        // is the following header or the end of the document. For "[A]", "x=1", "", "[B]" section
        // A has header 0, end 2 and next 3. A section without content has end at header + 1.
        Range range{i, i + 1, m_lines.size()};
        for (std::size_t j = i + 1; j < m_lines.size(); ++j) {
            if (headerName(m_lines[j])) {
                range.next = j;
                break;
            }
            if (!trim(m_lines[j]).empty()) {
                range.end = j + 1;
            }
        }
        return range;
    }
    return std::nullopt;
}

std::optional<std::size_t> IniDocument::findKey(const Range& range, std::wstring_view key) const {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        auto line = keyLine(m_lines[i]);
        if (line && equalsIgnoringCase(line->key, trim(key))) {
            return i;
        }
    }
    return std::nullopt;
}

// In file order; a section that appears twice is listed twice.
std::vector<std::wstring> IniDocument::sectionNames() const {
    std::vector<std::wstring> names;
    for (const auto& line : m_lines) {
        if (auto name = headerName(line)) {
            names.emplace_back(*name);
        }
    }
    return names;
}

// Reports the names that lookups pass over because an earlier one wins. A repeated section is
// reported with an empty key, and its own keys are not examined, since find stops at the first
// section of that name. For "[A]", "x=1", "X=2", "[a]" the result is A with key X, then a with no
// key.
std::vector<IniDocument::Repeated> IniDocument::repeats() const {
    const auto among = [](const std::vector<std::wstring_view>& names, std::wstring_view name) {
        return std::any_of(names.begin(), names.end(),
                           [name](std::wstring_view seen) { return equalsIgnoringCase(seen, name); });
    };
    // Keeps a name that appears three or more times from being reported more than once.
    const auto told = [](const std::vector<Repeated>& found, const Repeated& repeat) {
        return std::any_of(found.begin(), found.end(), [&repeat](const Repeated& one) {
            return equalsIgnoringCase(one.section, repeat.section) && equalsIgnoringCase(one.key, repeat.key);
        });
    };
    std::vector<Repeated> found;
    std::vector<std::wstring_view> sections;
    std::vector<std::wstring_view> keys;  // of the section being read, when it is a first showing
    std::optional<std::wstring_view> section;
    for (const auto& line : m_lines) {
        if (const auto name = headerName(line)) {
            keys.clear();
            // An empty section here makes the loop skip key lines until the next header.
            section = among(sections, *name) ? std::nullopt : name;
            if (section) {
                sections.push_back(*name);
            } else if (const Repeated repeat{std::wstring(*name), {}}; !told(found, repeat)) {
                found.push_back(repeat);
            }
            continue;
        }
        const auto entry = keyLine(line);
        if (!section || !entry) continue;
        if (!among(keys, entry->key)) {
            keys.push_back(entry->key);
        } else if (const Repeated repeat{std::wstring(*section), std::wstring(entry->key)}; !told(found, repeat)) {
            found.push_back(repeat);
        }
    }
    return found;
}

bool IniDocument::hasSection(std::wstring_view section) const { return find(section).has_value(); }

// Gives the trimmed lines without blanks and comments, including those that have no equals sign. A
// missing section and one without such lines both give an empty list; hasSection tells them apart.
std::vector<std::wstring> IniDocument::sectionLines(std::wstring_view section) const {
    std::vector<std::wstring> lines;
    if (auto range = find(section)) {
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            std::wstring_view line = trim(m_lines[i]);
            if (!line.empty() && !isComment(line)) {
                lines.emplace_back(line);
            }
        }
    }
    return lines;
}

std::vector<std::wstring> IniDocument::keys(std::wstring_view section) const {
    std::vector<std::wstring> keys;
    if (auto range = find(section)) {
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            if (auto line = keyLine(m_lines[i])) {
                keys.emplace_back(line->key);
            }
        }
    }
    return keys;
}

// Null means that the section or key is missing; "x=" gives an empty string instead.
std::optional<std::wstring> IniDocument::value(std::wstring_view section,
                                               std::wstring_view key) const {
    auto range = find(section);
    if (!range) {
        return std::nullopt;
    }
    auto index = findKey(*range, key);
    if (!index) {
        return std::nullopt;
    }
    return unquote(keyLine(m_lines[*index])->value);
}

// The value is written as given, but value() trims it and takes off a matching outer pair of
// quotes. A value with outer blanks or such a pair must therefore come already quoted to be read
// back unchanged.
void IniDocument::setValue(std::wstring_view section, std::wstring_view key,
                           std::wstring_view value) {
    auto range = find(section);
    if (!range) {
        appendSection(section, {std::wstring(trim(key)) + L"=" + std::wstring(value)});
        return;
    }
    if (auto index = findKey(*range, key)) {
        // The key keeps its spelling in the file.
        std::wstring written(keyLine(m_lines[*index])->key);
        // Spacing around the key and the old value goes: "  Name = 1" set to 2 becomes "Name=2".
        m_lines[*index] = written + L"=" + std::wstring(value);
        return;
    }
    // Goes in at end, not next, so the blank lines that separate the following section stay below
    // the new key.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(range->end),
                   std::wstring(trim(key)) + L"=" + std::wstring(value));
    m_endsWithLineEnd = true;
}

// Removes the first match alone. If the key is repeated in the section, the later line then
// supplies its value; comments above the removed line stay.
void IniDocument::removeKey(std::wstring_view section, std::wstring_view key) {
    if (auto range = find(section)) {
        if (auto index = findKey(*range, key)) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*index));
        }
    }
}

void IniDocument::removeSection(std::wstring_view section) {
    if (auto range = find(section)) {
        // Erases up to next, so the blank lines behind the section go with it. A later section of
        // the same name becomes the one that lookups find.
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(range->next));
    }
}

void IniDocument::replaceSection(std::wstring_view section,
                                 const std::vector<std::wstring>& lines) {
    auto range = find(section);
    if (!range) {
        appendSection(section, lines);
        return;
    }
    // Blank lines after the section's last line stay, as separators before the next section.
    auto first = m_lines.begin() + static_cast<std::ptrdiff_t>(range->header + 1);
    // Comments in the old body go too. The erase invalidates first, so the insertion uses the
    // iterator it returns.
    auto it = m_lines.erase(first, m_lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    m_lines.insert(it, lines.begin(), lines.end());
    m_endsWithLineEnd = true;
}

void IniDocument::mergeSection(std::wstring_view section, const std::vector<std::wstring>& lines,
                               const LineOwner& own) {
    auto range = find(section);
    if (!range) {
        appendSection(section, lines);
        return;
    }
    std::vector<std::size_t> owned;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const std::wstring_view line = trim(m_lines[i]);
        // The callback gets the line trimmed and is not asked about blank lines or comments.
        if (!line.empty() && !isComment(line) && own(line)) owned.push_back(i);
    }
    const std::size_t common = std::min(owned.size(), lines.size());
    for (std::size_t n = 0; n < common; ++n) m_lines[owned[n]] = lines[n];
    if (lines.size() > common) {
        // Surplus lines follow the last owned line, or the section's content when it owns none.
        // Having a surplus means that no owned line is left over, so the erasing loop below does
        // not run on positions shifted by this insertion.
        const std::size_t at = owned.empty() ? range->end : owned.back() + 1;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                       lines.begin() + static_cast<std::ptrdiff_t>(common), lines.end());
        m_endsWithLineEnd = true;
    }
    // From the last, so that the places of the others hold.
    for (std::size_t n = owned.size(); n > common; --n) {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(owned[n - 1]));
    }
}

// Rearranges the section's lines by slot: the unit at position n gives way to placed[n], whose
// from names the old unit to put there and whose text, if set, replaces that unit's line. Units A,
// B, C with from values 1, 0 become B, A, C, as slots beyond the list keep their own unit. A unit
// whose slot is filled by another and which no entry names is dropped.
void IniDocument::arrangeSection(std::wstring_view section, const std::vector<Placed>& placed) {
    auto range = find(section);
    if (!range) {
        return;
    }
    // Each line with the comments directly above it: [first, line].
    struct Unit {
        std::size_t first;
        std::size_t line;
    };
    std::vector<Unit> units;
    // The walk upwards stops at the first line that is no comment, so units cannot overlap. A
    // comment cut off by a blank line belongs to no unit and keeps its place.
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const std::wstring_view line = trim(m_lines[i]);
        if (line.empty() || isComment(line)) continue;
        std::size_t first = i;
        while (first > range->header + 1 && isComment(m_lines[first - 1])) --first;
        units.push_back({first, i});
    }
    const auto unitLines = [&](const Placed& place) {
        std::vector<std::wstring> lines;
        // A from beyond the existing units stands for a new line, which needs text; without text
        // it adds nothing. A known unit brings its comments along even when its line is replaced.
        if (place.from < units.size()) {
            const Unit& unit = units[place.from];
            lines.assign(m_lines.begin() + static_cast<std::ptrdiff_t>(unit.first),
                         m_lines.begin() + static_cast<std::ptrdiff_t>(unit.line));
            lines.push_back(place.text.value_or(m_lines[unit.line]));
        } else if (place.text) {
            lines.push_back(*place.text);
        }
        return lines;
    };
    // Built in full before the section is erased, because unitLines still copies from the old
    // lines.
    std::vector<std::wstring> body;
    std::size_t next = 0;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (next < units.size() && i == units[next].first) {
            const auto lines = next < placed.size() ? unitLines(placed[next]) : unitLines(Placed{next, {}});
            body.insert(body.end(), lines.begin(), lines.end());
            // Jumps to the unit's own line, so its comments, already placed with it, are not
            // copied a second time.
            i = units[next++].line;
            if (next == units.size()) {
                // Placed lines the section does not have follow its last line.
                for (std::size_t n = units.size(); n < placed.size(); ++n) {
                    const auto extra = unitLines(placed[n]);
                    body.insert(body.end(), extra.begin(), extra.end());
                }
            }
            continue;
        }
        body.push_back(m_lines[i]);
    }
    // Without units the loop above never gets to the placed lines, so they are added here, after
    // any comments the section holds.
    if (units.empty()) {
        for (const Placed& place : placed) {
            const auto extra = unitLines(place);
            body.insert(body.end(), extra.begin(), extra.end());
        }
    }
    auto first = m_lines.begin() + static_cast<std::ptrdiff_t>(range->header + 1);
    auto it = m_lines.erase(first, m_lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    m_lines.insert(it, body.begin(), body.end());
    m_endsWithLineEnd = true;
}

void IniDocument::appendSection(std::wstring_view section,
                                const std::vector<std::wstring>& lines) {
    // No blank line is put before the header. If the document had no final line end, text() now
    // supplies one there, since the old last line is no longer last.
    m_lines.push_back(L"[" + std::wstring(trim(section)) + L"]");
    m_lines.insert(m_lines.end(), lines.begin(), lines.end());
    m_endsWithLineEnd = true;
}

}  // namespace platform::desktop
