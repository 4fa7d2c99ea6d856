/*
 * Reads one entry of a layout definition into plain structs: what it names, where its edges go and
 * how it is aligned. The three readers share no state and can be called in any order. Edge and
 * alignment words are matched exactly, and an unknown one throws a ScriptError. Settings left out
 * stay empty optionals, so that the arranger can choose a default from what was given.
 */
#include "meter/ui/layout/ScriptLayoutParsing.h"

#include <array>
#include <string_view>
#include <utility>

#include "meter/ui/ScriptError.h"
#include "meter/ui/ScriptTypes.h"

namespace Ui::ScriptLayoutParsing {

namespace {

using Align = Alignment::Align;
using Keywords = std::array<std::pair<std::wstring_view, Align>, 5>;

// Each axis has its own words, so "Top" is an error in "HAlign".
constexpr Keywords horizontalKeywords{{
    {L"Fill", Alignment::fill},
    {L"Left", Alignment::left},
    {L"Right", Alignment::right},
    {L"Center", Alignment::center},
    {L"Menu", Alignment::menu},
}};
constexpr Keywords verticalKeywords{{
    {L"Fill", Alignment::fill},
    {L"Top", Alignment::top},
    {L"Bottom", Alignment::bottom},
    {L"Center", Alignment::center},
    {L"Menu", Alignment::menu},
}};

// "At" names the near edge (0) or the far one (1).
std::optional<Position> readPosition(const ScriptRef& value, std::wstring_view nearEdge,
                                     std::wstring_view farEdge) {
    if (!value.isPresent()) {
        return std::nullopt;
    }
    Position position;
    // Either word is valid for either edge: a "Left" edge with "At" set to "Right" starts at the
    // right side of its reference, which places one element beside another.
    const std::wstring at = value[L"At"].asString();
    if (at == nearEdge) {
        position.at = 0;
    } else if (at == farEdge) {
        position.at = 1;
    } else {
        throw ScriptError("UiScriptLayoutParsing: Invalid value for 'At'");
    }
    if (boost::optional<std::wstring> of = value[L"Of"].tryString()) {
        position.of = std::move(*of);
    }
    // A missing margin stays empty and counts as 0. The arranger applies a margin inwards, so 8 on
    // the right edge of bounds ending at 200 gives 192, and a negative margin moves the edge
    // outwards.
    if (const boost::optional<double> margin = value[L"Margin"].tryNumber()) {
        position.margin = ScriptTypes::truncateToInt(*margin);
    }
    return position;
}

std::optional<Align> readAlign(const ScriptRef& value, const Keywords& keywords,
                               const char* error) {
    const boost::optional<std::wstring> text = value.tryString();
    if (!text) {
        return std::nullopt;
    }
    for (const auto& [keyword, align] : keywords) {
        if (*text == keyword) {
            return align;
        }
    }
    throw ScriptError(error);
}

}  // namespace

// "Name" wins when an entry has both "Name" and "Move". "Type" and "Group" are read only beside a
// "Name", so a Move entry cannot change the kind or the children.
Element readElement(const ScriptRef& entry) {
    Element element;
    if (boost::optional<std::wstring> name = entry[L"Name"].tryString()) {
        element.name = std::move(*name);
        if (boost::optional<std::wstring> type = entry[L"Type"].tryString()) {
            element.type = std::move(*type);
        }
        // Only the presence of "Group" is noted; its children are read later, when the group is
        // measured.
        element.isGroup = entry[L"Group"].isPresent();
        return element;
    }
    if (boost::optional<std::wstring> moved = entry[L"Move"].tryString()) {
        element.name = std::move(*moved);
        element.isMove = true;
        return element;
    }
    throw ScriptError("UiScriptLayoutParsing: Neither 'Name' nor 'Move' found in layout element");
}

Positions readPositions(const ScriptRef& entry) {
    Positions positions;
    positions.left = readPosition(entry[L"Left"], L"Left", L"Right");
    positions.right = readPosition(entry[L"Right"], L"Left", L"Right");
    positions.top = readPosition(entry[L"Top"], L"Top", L"Bottom");
    positions.bottom = readPosition(entry[L"Bottom"], L"Top", L"Bottom");
    return positions;
}

// An axis left empty here is decided by the edges given: an entry with only a "Right" edge is
// aligned right, and one with both edges or neither fills the space.
Alignment readAlignment(const ScriptRef& entry) {
    Alignment alignment;
    alignment.horizontal = readAlign(entry[L"HAlign"], horizontalKeywords,
                                     "UiScriptLayoutParsing: Invalid value for 'HAlign'");
    alignment.vertical = readAlign(entry[L"VAlign"], verticalKeywords,
                                   "UiScriptLayoutParsing: Invalid value for 'VAlign'");
    return alignment;
}

}  // namespace Ui::ScriptLayoutParsing
