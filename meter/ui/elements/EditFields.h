#pragma once
// The pieces of the edit element's template: splitting the "Format" text into plain runs and
// braced entry names, and the fields an entry becomes. A field shows one of its choices; it is
// editable when it has at least two. A number entry is either one field of formatted values or,
// without a format, a group of one field per decimal digit.

#include <string>
#include <vector>

#include <boost/function.hpp>

namespace Ui {

struct EditField {
    std::vector<std::wstring> choices;
    int index = 0;
    // Added to `index` to give the field's numeric value.
    int offset = 0;
    // Run after Up or Down changed `index`; empty for plain text.
    boost::function<void()> onChanged;
    // Whether the choice shown keeps the entry within its limits; empty when every choice does.
    boost::function<bool()> fits;
    // Run with the step when Up or Down finds no other choice that keeps the entry within its
    // limits; empty where a step that fits nothing changes nothing.
    boost::function<void(int)> onBlocked;
    // Run with the step in place of going through the choices: a digit of an entry that stops at
    // the ends of its range instead of going round. Empty for every other field.
    boost::function<void(int)> onStep;
    // The one choice is a value from outside that the entry does not offer; a step puts the
    // nearest value offered in its place (through `onChanged`).
    bool outOfRange = false;
    // A field of words (a month's name) is as wide as the word it shows, so that the editor reads
    // as the same date in a text does; a field of digits keeps the width of its widest, so that
    // the fields after it stay put while it is stepped.
    bool fitsItsChoice = false;

    bool isEditable() const { return choices.size() >= 2 || outOfRange; }
    bool showsFittingChoice() const { return fits.empty() || fits(); }
    int value() const { return index + offset; }
};

namespace EditFields {

struct Token {
    // A braced entry name, or else a run of plain text.
    bool isName;
    std::wstring text;
};

// Runs of text without an opening brace, and "{name}" groups, each starting where the previous
// one ended; splitting stops at the first place where neither fits ("{}", an unclosed brace).
std::vector<Token> tokenize(const std::wstring& format);

// The fields of a digit-by-digit number from `min` to `max` showing `current` (all at least 0),
// most significant first: a digit that min and max share above the changing digits becomes one
// fixed field, a digit position whose higher digits agree offers only the digits between those
// of min and max, and every other position all ten digits.
std::vector<EditField> digitFields(int min, int max, int current);

// The text of every value from `min` to `max` in the number format. A format that does not take
// exactly one argument is not an error: extra arguments are dropped, missing ones print nothing.
std::vector<std::wstring> formattedChoices(const std::wstring& format, int min, int max);

// A number the entry does not offer, as it is: one field showing it in the number format (or as
// a plain integer without one), marked out of range.
EditField outOfRangeField(const std::wstring& format, int value);

// The option shown for a choice's "Current": negative or not-a-number counts as 0, and a value
// that names no option shows the first one.
int choiceIndex(double current, std::size_t optionCount);

}  // namespace EditFields
}  // namespace Ui
