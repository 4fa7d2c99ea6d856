#pragma once
// The text of a profile (INI) file as lines, with the lookups and edits of the private-profile
// calls. Edits touch only the lines they change: every other line, comment, blank line and the
// order of the file stay as they were, and so does the file's line end.
//
// A line "[name]" opens a section; "key=value" lines give values (key and value trimmed, one pair
// of surrounding quotes dropped from the value); lines whose first non-blank character is ";"
// are comments. Section and key names compare ignoring case; the first of duplicates counts. A
// byte-order mark that begins the text (some editors save one) belongs to no line: it is kept
// apart and written back in front.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

// The text without the byte-order mark that may begin it; for every reader of INI-shaped text.
std::wstring_view withoutByteOrderMark(std::wstring_view text);

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::wstring_view text);

    std::wstring text() const;

    std::vector<std::wstring> sectionNames() const;
    bool hasSection(std::wstring_view section) const;
    // The section's lines as written (trimmed), comments and blank lines left out; lines without
    // "=" too.
    std::vector<std::wstring> sectionLines(std::wstring_view section) const;
    std::vector<std::wstring> keys(std::wstring_view section) const;
    std::optional<std::wstring> value(std::wstring_view section, std::wstring_view key) const;
    // A name the text holds more than once, of which lookups see only the first: a section (key
    // empty), or a key of a section's first showing.
    struct Repeated {
        std::wstring section;
        std::wstring key;
        bool operator==(const Repeated&) const = default;
    };
    // Each repeated name once, as its second showing spells it, in the order of the text.
    std::vector<Repeated> repeats() const;

    // Replaces the key's line, or adds one after the section's last line, or adds the section at
    // the end of the file.
    void setValue(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    void removeKey(std::wstring_view section, std::wstring_view key);
    void removeSection(std::wstring_view section);
    // The section's lines become `lines` (the header stays where it is).
    void replaceSection(std::wstring_view section, const std::vector<std::wstring>& lines);
    // Says whether a section line (trimmed, neither blank nor a comment) is one the writer owns.
    using LineOwner = std::function<bool(std::wstring_view)>;
    // The section's own lines become `lines`, in place: the n-th own line gives way to the n-th
    // of `lines`, those left over follow the last own line (or the section's last line), own
    // lines left over go. Comments, blank lines and lines that are not own stay where they stood.
    void mergeSection(std::wstring_view section, const std::vector<std::wstring>& lines, const LineOwner& own);
    // One line of a section in a new order: which line it was (counting the section's lines
    // neither blank nor comments, from 0) and its text, or nothing to keep it as written.
    struct Placed {
        std::size_t from;
        std::optional<std::wstring> text;
    };
    // The section's lines take the places `placed` gives them: the n-th line's place holds the line
    // placed[n].from, with the comments directly above that line, which belong to it. Blank lines
    // and comments standing apart stay where they are; lines beyond `placed` stay as they are; a
    // placed line the section does not have (the file changed meanwhile) is its text alone, after
    // the last line.
    void arrangeSection(std::wstring_view section, const std::vector<Placed>& placed);

private:
    struct Range {
        std::size_t header;  // index of the "[name]" line
        std::size_t end;     // one past the section's last non-blank line
        std::size_t next;    // index of the next header, or the line count
    };
    std::optional<Range> find(std::wstring_view section) const;
    std::optional<std::size_t> findKey(const Range& range, std::wstring_view key) const;
    void appendSection(std::wstring_view section, const std::vector<std::wstring>& lines);

    std::vector<std::wstring> m_lines;
    bool m_byteOrderMark = false;
    std::wstring m_lineEnd = L"\r\n";
    bool m_endsWithLineEnd = true;
};

}  // namespace platform::desktop
