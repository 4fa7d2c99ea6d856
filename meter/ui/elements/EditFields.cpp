/*
 * Splits a template into text runs and names, and turns numbers into fields of choices.
 * digitFields works from the lowest digit up and reverses the group at the end, while
 * formattedChoices renders whole values and also supplies outOfRangeField with its single text.
 */
#include "meter/ui/elements/EditFields.h"

#include <algorithm>
#include <cmath>

#include <boost/format.hpp>
#include <boost/regex.hpp>

namespace Ui::EditFields {

namespace {

std::wstring digit(int d) {
    return std::wstring(1, static_cast<wchar_t>(L'0' + d));
}

EditField digitRange(int from, int to, int shown) {
    EditField field;
    for (int d = from; d <= to; ++d)
        field.choices.push_back(digit(d));
    field.offset = from;
    // Showing 5 in the range 3 to 7 gives offset 3 and index 2; `shown` must lie in the range, or
    // the index misses the choices.
    field.index = shown - from;
    return field;
}

}  // namespace

std::vector<Token> tokenize(const std::wstring& format) {
    static const boost::wregex token(L"([^\\{]+)|(?:\\{([^\\}]+)\\})");
    std::vector<Token> tokens;
    auto from = format.begin();
    boost::wsmatch match;
    while (from != format.end() &&
           boost::regex_search(from, format.end(), match, token, boost::match_continuous)) {
        if (match[1].matched) {
            tokens.push_back(Token{false, match[1].str()});
        } else {
            tokens.push_back(Token{true, match[2].str()});
        }
        // Both alternatives take at least one character, so each round advances and the loop ends.
        from = match[0].second;
    }
    return tokens;
}

std::vector<EditField> digitFields(int min, int max, int current) {
    std::vector<EditField> group;
    int lo = min;
    int hi = max;
    int c = current;
    // For 2010 to 2025 showing 2017, the units offer 0 to 9, the tens 1 to 2, and 20 remains as
    // the fixed field.
    while (hi != lo) {
        if (hi / 10 == lo / 10) {
            group.push_back(digitRange(lo % 10, hi % 10, c % 10));
        } else {
            group.push_back(digitRange(0, 9, c % 10));
        }
        lo /= 10;
        hi /= 10;
        c /= 10;
    }
    if (c != 0) {
        EditField fixed;
        fixed.choices.push_back(std::to_wstring(c));
        fixed.offset = c;
        group.push_back(std::move(fixed));
    }
    std::reverse(group.begin(), group.end());
    return group;
}

std::vector<std::wstring> formattedChoices(const std::wstring& format, int min, int max) {
    std::vector<std::wstring> choices;
    // The wider counter can pass a `max` of INT_MAX without overflowing.
    for (long long v = min; v <= max; ++v) {
        boost::wformat text;
        text.exceptions(boost::io::no_error_bits);
        text.parse(format);
        choices.push_back((text % static_cast<int>(v)).str());
    }
    return choices;
}

EditField outOfRangeField(const std::wstring& format, int value) {
    EditField field;
    field.choices.push_back(format.empty() ? std::to_wstring(value)
                                           : formattedChoices(format, value, value).front());
    field.offset = value;
    field.outOfRange = true;
    return field;
}

int choiceIndex(double current, std::size_t optionCount) {
    // The negated test also catches not-a-number, and both tests precede the cast, which is
    // undefined for values outside int.
    if (!(current >= 0) || current >= static_cast<double>(optionCount))
        return 0;
    return static_cast<int>(current);
}

}  // namespace Ui::EditFields
